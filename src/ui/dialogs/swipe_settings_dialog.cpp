/*
 * A settings popup that binds two pickers, one per swipe direction of a conversation row, to the
 * stored swipe settings. Both pickers list every mail action in the order of
 * domain::allMailActions, so an item's index and an action's position in that list match. render()
 * moves the pickers to the stored choices whenever the settings in the graph change, and choose()
 * turns a user's pick into a new settings value and hands it to the provider's controller.
 */
#include "ui/dialogs/swipe_settings_dialog.h"

#include "app/inbox/action_visual.h"
#include "app/inbox/swipe_settings_controller.h"
#include "app/shell/ui_language.h"
#include "core/logging/app_logger.h"
#include "core/theme/compose_tokens.h"
#include "domain/models/mail_action.h"
#include "ui/widgets/select_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;

namespace {

// Both pickers get the same fixed width so their columns line up. The object name lets each one be
// found later by name.
QComboBox *picker(const char *name, QWidget *parent) {
    auto *combo = new SelectField(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setFixedWidth(tokens::swipePickerWidth);
    return combo;
}

}  // namespace

// The labels and pickers are made in the initializer list, so each picker exists before setBuddy
// and layout use it below.
SwipeSettingsDialog::SwipeSettingsDialog(graph::Graph &graph, QWidget *parent)
    : SettingsPopup(parent),
      m_graph(graph),
      m_startToEndLabel(new QLabel(this)),
      m_startToEnd(picker("startToEndPicker", this)),
      m_endToStartLabel(new QLabel(this)),
      m_endToStart(picker("endToStartPicker", this)),
      m_close(new QPushButton(this)) {
    m_startToEndLabel->setObjectName(QStringLiteral("startToEndLabel"));
    m_endToStartLabel->setObjectName(QStringLiteral("endToStartLabel"));
    const auto &texts = app::uiTexts(graph);
    setLayoutDirection(l10n::isRightToLeft(texts.language()) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(texts.swipeActions());
    titleLabel()->setText(texts.swipeActions());
    m_startToEndLabel->setText(texts.swipeRight());
    m_endToStartLabel->setText(texts.swipeLeft());
    // Both pickers get the same items in the same order. This is what lets an index be read
    // straight back into allMailActions in choose() and render().
    for (const auto action : domain::allMailActions) {
        const QString name = app::ActionVisual::name(action, texts);
        m_startToEnd->addItem(name);
        m_endToStart->addItem(name);
    }
    // With a buddy, a mnemonic in the label's text moves focus to its picker.
    m_startToEndLabel->setBuddy(m_startToEnd);
    m_endToStartLabel->setBuddy(m_endToStart);
    for (QWidget *widget : {static_cast<QWidget *>(m_startToEndLabel), static_cast<QWidget *>(m_startToEnd),
                            static_cast<QWidget *>(m_endToStartLabel), static_cast<QWidget *>(m_endToStart)}) {
        content()->addWidget(widget);
    }
    content()->setSpacing(tokens::rowSpacing);

    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setText(texts.close());
    addButtonRow({m_close});
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    // activated is emitted only on a user's choice, not on setCurrentIndex, so render() moving the
    // pickers never calls choose() and starts a store loop.
    connect(m_startToEnd, &QComboBox::activated, this, [this](int index) { choose(true, index); });
    connect(m_endToStart, &QComboBox::activated, this, [this](int index) { choose(false, index); });
    // The subscription is kept in a member, and render() runs on each change of the swipe
    // settings.
    m_settings = graph.listen(
        app::swipeSettingsProvider, [this](const auto &, const auto &) { render(); }, true);
}

// Defaults fill in when nothing is stored, so both pickers always get an action to show.
void SwipeSettingsDialog::render() {
    const auto settings = app::swipeSettingsOrDefaults(m_graph.read(app::swipeSettingsProvider));
    // Returns the action's position in allMailActions, which is also its item index in both
    // pickers.
    auto indexOf = [](domain::MailAction action) {
        const auto &all = domain::allMailActions;
        return int(std::find(all.begin(), all.end(), action) - all.begin());
    };
    m_startToEnd->setCurrentIndex(indexOf(settings.startToEnd));
    m_endToStart->setCurrentIndex(indexOf(settings.endToStart));
}

// startToEnd picks which direction changes. The other direction is copied unchanged from the
// current settings.
void SwipeSettingsDialog::choose(bool startToEnd, int index) {
    // activated may report -1 when no item is current; such an index stores nothing.
    if (index < 0 || index >= int(domain::allMailActions.size())) {
        return;
    }
    const auto action = domain::allMailActions[std::size_t(index)];
    const auto current = app::swipeSettingsOrDefaults(m_graph.read(app::swipeSettingsProvider));
    // copyWith takes the start-to-end action first and the end-to-start action second, and
    // std::nullopt keeps a field as it is. So picking index 2 in the end-to-start picker keeps
    // startToEnd and sets endToStart to allMailActions[2].
    const auto next = startToEnd ? current.copyWith(action) : current.copyWith(std::nullopt, action);
    try {
        m_graph.controller(app::swipeSettingsProvider).change(next);
    } catch (const std::exception &error) {
        // The choice is in effect for this run; only storing it failed.
        core::AppLogger(QStringLiteral("Settings")).error(QStringLiteral("Could not store the swipe actions"), error);
    }
}

// The dialog is parented to the caller's widget and shown through present().
void openSwipeSettingsDialog(graph::Graph &graph, QWidget *parent) {
    auto *dialog = new SwipeSettingsDialog(graph, parent);
    dialog->present();
}

}  // namespace qm::ui
