/*
 * Builds and drives the floating row toolbar. The constructor makes one auto-raised, unfocusable
 * button for each entry of kActions, in that order, and starts hidden. showFor remembers the
 * thread and refreshes each button's icon, tooltip and accessible name for that thread, then
 * sizes, shows and raises the frame. A click reports the remembered thread and the button's action
 * through onAction. After clear there is no thread, so clicks do nothing.
 */
#include "ui/inbox/hover_toolbar.h"

#include "app/inbox/action_visual.h"
#include "core/theme/component_styles.h"
#include "core/theme/theme_tokens.h"
#include "ui/inbox/shortcut_table.h"
#include "ui/inbox/thread_row_painter.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;
using domain::MailAction;

HoverToolbar::HoverToolbar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("hoverToolbar"));
    auto *layout = new QHBoxLayout(this);
    constexpr auto &toolbar = core::theme::styles::rowToolbar;
    layout->setContentsMargins(tokens::spaceXs, tokens::spaceXs, tokens::spaceXs, tokens::spaceXs);
    layout->setSpacing(toolbar.spacing);
    // m_buttons is filled in kActions order, so index i in showFor pairs button i with
    // kActions[i]; the two must stay aligned.
    for (const MailAction action : kActions) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        // NoFocus keeps a click on the toolbar from taking keyboard focus away from the widget
        // that had it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(toolbar.icon, toolbar.icon));
        button->setFixedSize(toolbar.button, toolbar.button);
        // The name is built from the action's integer value, which gives each button a stable
        // object name.
        button->setObjectName(QStringLiteral("toolbar-%1").arg(int(action)));
        // The thread is read when the click happens, not captured, so a button acts on the thread
        // of the latest showFor. The click is ignored after clear, or when no onAction is set.
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (m_thread && onAction)
                onAction(*m_thread, action);
        });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    hide();
}

void HoverToolbar::showFor(const domain::MailThread &thread, const l10n::AppLocalizations &texts) {
    m_thread = thread;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Label and icon can depend on the thread (read or unread, for example), so they are
        // rebuilt on every showFor rather than once in the constructor.
        auto visual = app::ActionVisual::of(kActions[i], thread, texts);
        // A toolbar button shows the state it toggles, as readers expect of a pin: filled on pinned mail.
        if (kActions[i] == MailAction::togglePin)
            visual.icon = thread.isPinned() ? app::ActionIcon::pushPinFilled : app::ActionIcon::pushPinOutlined;
        m_buttons[i]->setIcon(
            makeIcon(iconOf(visual.icon), QPalette::PlaceholderText, core::theme::styles::rowToolbar.icon));
        // The tooltip adds the action's shortcut keys to the label; the accessible name keeps the
        // bare label.
        m_buttons[i]->setToolTip(withKeys(visual.label, shortcutActionOf(kActions[i])));
        m_buttons[i]->setAccessibleName(visual.label);
    }
    // The frame is sized to its buttons before it is shown.
    adjustSize();
    show();
    // Raising keeps the toolbar above the row content it floats over.
    raise();
}

void HoverToolbar::clear() {
    m_thread.reset();
    hide();
}

}  // namespace qm::ui::inbox
