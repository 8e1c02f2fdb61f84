#include "main/placeholder_screens.h"

#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::main {

HomePlaceholder::HomePlaceholder(graph::Graph &graph, QWidget *parent)
    : QWidget(parent), m_graph(graph), m_title(new QLabel(this)), m_list(new QLabel(this)) {
    QFont big = m_title->font();
    big.setPixelSize(24);
    big.setWeight(QFont::DemiBold);
    m_title->setFont(big);
    // Addresses read left to right in both languages.
    m_list->setTextFormat(Qt::PlainText);
    m_list->setLayoutDirection(Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_title, 0, Qt::AlignCenter);
    layout->addWidget(m_list, 0, Qt::AlignCenter);
    layout->addStretch();
    // The subscription lives in m_accounts. The first text comes from the direct render() call
    // below rather than from this listener.
    m_accounts = m_graph.listen(
        app::accountsProvider, [this](auto, const QList<domain::MailAccount> &) { render(); }, false);
    render();
}

void HomePlaceholder::render() {
    // The title is read again on each render, so a language switch retitles the screen.
    m_title->setText(app::uiTexts(m_graph).accounts());
    QStringList emails;
    for (const auto &account : m_graph.read(app::accountsProvider))
        emails.append(account.email);
    m_list->setText(emails.join(QLatin1Char('\n')));
}

void HomePlaceholder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

}  // namespace qm::main
