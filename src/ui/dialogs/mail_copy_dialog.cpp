/*
 * Shows the keep-a-copy setting as a checkbox, with a button that clears the stored message
 * bodies. The checkbox writes the setting through the graph's controller. A listener on the same
 * setting re-renders the box and the button, so the dialog follows the setting whether this box or
 * something else changed it. Free up space is enabled only while a copy is kept.
 */
#include "ui/dialogs/mail_copy_dialog.h"

#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/store_cells.h"
#include "core/logging/app_logger.h"
#include "core/theme/compose_tokens.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;

MailCopyDialog::MailCopyDialog(graph::Graph &graph, QWidget *parent)
    : SettingsPopup(parent),
      m_graph(graph),
      m_keep(new QCheckBox(this)),
      m_explained(new QLabel(this)),
      m_freeUp(new QPushButton(this)),
      m_close(new QPushButton(this)) {
    const auto &texts = app::uiTexts(graph);
    setLayoutDirection(l10n::isRightToLeft(texts.language()) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(texts.mailOnThisComputer());
    titleLabel()->setText(texts.mailOnThisComputer());
    m_keep->setObjectName(QStringLiteral("keepCopyBox"));
    m_keep->setText(texts.keepMailCopy());
    m_explained->setObjectName(QStringLiteral("keepCopyExplained"));
    m_explained->setText(texts.keepMailCopyExplained());
    m_explained->setWordWrap(true);
    m_explained->setForegroundRole(QPalette::PlaceholderText);
    m_explained->setFixedWidth(tokens::mailCopyTextWidth);
    m_freeUp->setObjectName(QStringLiteral("freeUpSpaceButton"));
    m_freeUp->setText(texts.freeUpSpace());
    // Not auto-default, so pressing Enter while this button has the focus does not free space.
    m_freeUp->setAutoDefault(false);
    m_freeUp->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    content()->addWidget(m_keep);
    content()->addWidget(m_explained);
    content()->addWidget(m_freeUp, 0, Qt::AlignLeading);
    content()->setSpacing(tokens::rowSpacing);

    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setText(texts.close());
    addButtonRow({m_close});
    // Close accepts: the choice has already been applied, so there is nothing to cancel.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_keep, &QCheckBox::toggled, this, [this](bool keep) {
        try {
            // Storing the value fires the listener, which calls render. render blocks the box's
            // signals, so this handler does not run a second time.
            m_graph.controller(app::keepMailCopyProvider).set(keep);
        } catch (const std::exception &error) {
            // In effect for this run; only storing the choice failed.
            core::AppLogger(QStringLiteral("Settings")).error(QStringLiteral("Could not store the choice"), error);
        }
    });
    connect(m_freeUp, &QPushButton::clicked, this, &MailCopyDialog::freeUpSpace);
    // Each change of the setting re-renders the box and the button.
    m_setting = graph.listen(
        app::keepMailCopyProvider, [this](const auto &, const auto &) { render(); }, true);
}

void MailCopyDialog::render() {
    const bool keep = m_graph.read(app::keepMailCopyProvider);
    // Without the blocker, setChecked would emit toggled, store the value again and loop back
    // through the listener.
    const QSignalBlocker quiet(m_keep);
    m_keep->setChecked(keep);
    // Freeing space is offered only while copies are kept.
    m_freeUp->setEnabled(keep);
}

void MailCopyDialog::freeUpSpace() {
    const auto store = m_graph.read(app::mailStoreProvider);
    // With no store there is nothing to clear, and the click does nothing.
    if (!store)
        return;
    try {
        store->clearBodies();
    } catch (const std::exception &error) {
        core::AppLogger(QStringLiteral("Settings")).error(QStringLiteral("Could not free up space"), error);
        // On failure no notice is shown; only the log records it.
        return;
    }
    // The notice is shown only after clearBodies returned without throwing.
    app::Notice notice;
    notice.text = app::uiTexts(m_graph).spaceFreed();
    app::showNotice(notice);
}

void openMailCopyDialog(graph::Graph &graph, QWidget *parent) {
    auto *dialog = new MailCopyDialog(graph, parent);
    dialog->present();
}

}  // namespace qm::ui
