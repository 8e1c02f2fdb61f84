/*
 * Shows whether the client is the system's default mail program, and lets the user make it so or
 * undo it. The constructor builds the status line, a hint shown only where the system keeps the
 * choice, and three buttons, then starts a check. run hands the action to the coroutine perform,
 * and showState or showFailure receive its outcome. m_busy is set in run and cleared by both
 * receivers, so only one request is under way at a time.
 */
#include "ui/dialogs/default_mail_program_dialog.h"

#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/logging/app_logger.h"
#include "core/theme/compose_tokens.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;

namespace {

// Area name handed to spawnFor together with the task's description.
const QString kArea = QStringLiteral("Settings");

// Runs outside the dialog: it may be closed while the system answers. Answers whether we are the default now.
QCoro::Task<bool> perform(std::shared_ptr<app::DefaultMailProgram> program, int action) {
    // action is the Action value as an integer: 0 check, 1 make, 2 undo. A check only asks.
    if (action == 1) {
        co_await program->makeDefault();
    } else if (action == 2) {
        co_await program->undo();
    }
    // Asking again after the change means the dialog shows what the system reports, even when the
    // change had no effect.
    const bool isDefault = co_await program->isDefault();
    co_return isDefault;
}

}  // namespace

DefaultMailProgramDialog::DefaultMailProgramDialog(graph::Graph &graph,
                                                   std::shared_ptr<app::DefaultMailProgram> program, QWidget *parent)
    : SettingsPopup(parent),
      m_graph(graph),
      m_program(std::move(program)),
      m_status(new QLabel(this)),
      m_hint(new QLabel(this)),
      m_make(new QPushButton(this)),
      m_undo(new QPushButton(this)),
      m_close(new QPushButton(this)) {
    const auto &texts = app::uiTexts(graph);
    setLayoutDirection(l10n::isRightToLeft(texts.language()) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(texts.defaultMailProgram());
    titleLabel()->setText(texts.defaultMailProgram());

    m_status->setObjectName(QStringLiteral("defaultMailStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFixedWidth(tokens::settingsTextWidth);
    content()->addWidget(m_status);
    m_hint->setObjectName(QStringLiteral("defaultMailHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setText(texts.chooseMailProgramInSettings());
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setWordWrap(true);
    m_hint->setFixedWidth(tokens::settingsTextWidth);
    // Shown only where the system keeps the choice to the user.
    m_hint->setVisible(m_program->systemChooses());
    content()->setSpacing(tokens::rowSpacing);
    content()->addWidget(m_hint);

    m_make->setObjectName(QStringLiteral("makeDefaultButton"));
    m_make->setText(texts.makeDefaultMailProgram());
    m_undo->setObjectName(QStringLiteral("undoDefaultButton"));
    m_undo->setText(texts.undoDefaultMailProgram());
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setText(texts.close());
    // The buttons sit in the order close, undo, make, and make is the filled one.
    addButtonRow({m_close, m_undo, m_make}, m_make);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_make, &QPushButton::clicked, this, [this] { run(Action::make); });
    connect(m_undo, &QPushButton::clicked, this, [this] { run(Action::undo); });
    // Both stay hidden until the first answer, so neither is offered before the state is known.
    m_make->hide();
    m_undo->hide();
    run(Action::check);
}

void DefaultMailProgramDialog::run(Action action) {
    // A click while a request is under way is dropped, not queued.
    if (m_busy)
        return;
    m_busy = true;
    m_make->setEnabled(false);
    m_undo->setEnabled(false);
    // perform gets its own copy of the shared pointer, so the program object lives on if the
    // dialog closes before the system answers.
    core::spawnFor(
        this, perform(m_program, int(action)), [this](bool isDefault) { showState(isDefault); },
        [this] { showFailure(); }, kArea, QStringLiteral("Changing the default mail program"));
}

void DefaultMailProgramDialog::showState(bool isDefault) {
    const auto &texts = app::uiTexts(m_graph);
    m_busy = false;
    m_status->setText(isDefault ? texts.isDefaultMailProgram() : texts.notDefaultMailProgram());
    // Exactly one of make and undo is visible, matching the answer.
    m_make->setVisible(!isDefault);
    m_undo->setVisible(isDefault);
    m_make->setEnabled(true);
    m_undo->setEnabled(true);
    // The status text changes length, so the card is resized to fit it.
    adjustSize();
}

void DefaultMailProgramDialog::showFailure() {
    m_busy = false;
    m_status->setText(app::uiTexts(m_graph).defaultMailProgramFailed());
    m_make->setEnabled(true);
    m_undo->setEnabled(true);
    // If the very first check fails, neither button has been shown yet. Showing make then gives
    // the user something to retry with.
    if (!m_make->isVisible() && !m_undo->isVisible())
        m_make->show();
    adjustSize();
}

void openDefaultMailProgramDialog(graph::Graph &graph, QWidget *parent) {
    auto program = graph.read(app::defaultMailProgramProvider);
    if (!program)
        return;
    // The dialog deletes itself when closed, so nothing keeps the pointer.
    auto *dialog = new DefaultMailProgramDialog(graph, std::move(program), parent);
    dialog->present();
}

}  // namespace qm::ui
