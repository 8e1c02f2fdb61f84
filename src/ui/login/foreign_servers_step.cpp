#include "ui/login/foreign_servers_step.h"

#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace qm::ui {

namespace tokens = core::theme::tokens;

namespace {

// On the loop's next turn: the sign-in never resumes inside a click handler or a destructor.
template <typename Answer>
void give(std::shared_ptr<Answer> pending, bool use) {
    QMetaObject::invokeMethod(
        pending.get(), [pending, use] { Q_EMIT pending->given(use); }, Qt::QueuedConnection);
}

}  // namespace

// The one answer to one question; it outlives the step, so the waiting sign-in always resumes.
class ForeignServersStep::Answer : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void given(bool use);
};

ForeignServersStep::ForeignServersStep(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("foreignServersStep"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, tokens::spaceSm, 0, 0);
    column->setSpacing(tokens::spaceXs);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("foreignServersNote"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    // Host names come from the network: never rich text, and read left to right in every language.
    m_hosts = new QLabel(this);
    m_hosts->setObjectName(QStringLiteral("foreignServers"));
    m_hosts->setTextFormat(Qt::PlainText);
    m_hosts->setLayoutDirection(Qt::LeftToRight);
    m_hosts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hosts->setWordWrap(true);
    column->addWidget(m_hosts);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(tokens::spaceSm);
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("declineServersButton"));
    setThemeRole(m_cancel, "outlined");
    m_use = new QPushButton(this);
    m_use->setObjectName(QStringLiteral("useServersButton"));
    // Both choices weigh the same: sending the password elsewhere is not the form's main action.
    setThemeRole(m_use, "outlined");
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_use);
    column->addLayout(buttons);
    connect(m_use, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
    hide();
}

ForeignServersStep::~ForeignServersStep() {
    if (m_pending) {
        give(std::exchange(m_pending, nullptr), false);
    }
}

QCoro::Task<bool> ForeignServersStep::ask(QPointer<ForeignServersStep> step, QStringList hosts) {
    if (!step) {
        co_return false;
    }
    if (step->m_pending) {
        step->answer(false);
    }
    auto pending = std::make_shared<Answer>();
    step->m_pending = pending;
    step->m_hosts->setText(hosts.join(QLatin1Char('\n')));
    step->show();
    // Nothing is chosen for the user: Enter must not send the password by accident.
    step->m_cancel->setFocus(Qt::OtherFocusReason);
    Q_EMIT step->askingChanged(true);
    const bool use = co_await qCoro(pending.get(), &Answer::given);
    co_return use;
}

bool ForeignServersStep::isAsking() const {
    return m_pending != nullptr;
}

void ForeignServersStep::retranslate(const QString &note, const QString &use, const QString &cancel) {
    // The names read left to right but sit on the interface's leading side.
    m_hosts->setAlignment(leadingEdge(layoutDirection()));
    m_note->setText(note);
    m_use->setText(use);
    m_cancel->setText(cancel);
}

void ForeignServersStep::answer(bool use) {
    if (!m_pending) {
        return;
    }
    give(std::exchange(m_pending, nullptr), use);
    hide();
    Q_EMIT askingChanged(false);
}

}  // namespace qm::ui

#include "foreign_servers_step.moc"
