#include "main/placeholder_screens.h"

#include "app/state/service_cells.h"
#include "ui/widgets/router.h"
#include "ui/widgets/ui_language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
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
    m_accounts = m_graph.listen(
        app::accountsProvider, [this](auto, const QList<domain::MailAccount> &) { render(); }, false);
    render();
}

void HomePlaceholder::render() {
    m_title->setText(ui::uiTexts().accounts());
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

LoginPlaceholder::LoginPlaceholder(ui::Router &router, bool addAccount, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)) {
    auto *layout = new QVBoxLayout(this);
    if (addAccount) {
        m_bar = new QWidget(this);
        auto *bar = new QHBoxLayout(m_bar);
        auto *back = new QToolButton(m_bar);
        back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [&router] { router.pop(); });
        m_barTitle = new QLabel(m_bar);
        bar->addWidget(back);
        bar->addWidget(m_barTitle, 1);
        layout->addWidget(m_bar);
    }
    QFont big = m_title->font();
    big.setPixelSize(24);
    big.setWeight(QFont::DemiBold);
    m_title->setFont(big);
    layout->addStretch();
    layout->addWidget(m_title, 0, Qt::AlignCenter);
    layout->addStretch();
    render();
}

void LoginPlaceholder::render() {
    m_title->setText(ui::uiTexts().signInTitle());
    if (m_barTitle)
        m_barTitle->setText(ui::uiTexts().addAccount());
}

void LoginPlaceholder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

}  // namespace qm::main
