/*
 * Shows the product name and a count of signed-in accounts. The label follows the accounts
 * provider through a held subscription. The constructor then restores stored accounts and shows an
 * error text if that throws.
 */
#include "main/placeholder_window.h"

#include "app/state/service_cells.h"

#include <QVBoxLayout>

namespace qm::main {

PlaceholderWindow::PlaceholderWindow(graph::Graph &graph, QWidget *parent)
    : QWidget(parent), m_status(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Quillmar Mail"));
    resize(960, 640);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Quillmar Mail"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 2);
    title->setFont(big);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(m_status, 0, Qt::AlignCenter);
    layout->addStretch();

    // The subscription is kept in m_accounts. %n with a count picks the translated plural form,
    // e.g. "1 account signed in" and "3 accounts signed in".
    m_accounts = graph.listen(
        app::accountsProvider,
        [this](auto, const QList<domain::MailAccount> &accounts) {
            m_status->setText(tr("%n account(s) signed in", nullptr, int(accounts.size())));
        },
        true);
    try {
        // Any std::exception from restoring replaces the count with an error text. A later
        // provider update would overwrite it again.
        graph.controller(app::accountsProvider).restore();
    } catch (const std::exception &) {
        m_status->setText(tr("The stored accounts could not be read."));
    }
}

}  // namespace qm::main
