#include "ui/dialogs/settings_popup.h"

#include "core/theme/component_styles.h"
#include "core/theme/compose_tokens.h"
#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;
constexpr auto &dialog = core::theme::styles::settingsDialog;

QLabel *makeDialogTitle(QWidget *parent) {
    auto *title = new QLabel(parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = title->font();
    font.setPixelSize(dialog.titleFont);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// Watches the whole application, apart from the dialog's own filters: a press on any other window of ours closes
// the card, and only closes it, as a popup's would.
class SettingsPopup::OutsideClicks : public QObject {
public:
    explicit OutsideClicks(SettingsPopup *popup) : QObject(popup), m_popup(popup) { qApp->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress && m_popup->isVisible() && watched->isWidgetType()) {
            const QWidget *window = static_cast<QWidget *>(watched)->window();
            if (!m_popup->isOwnWindow(window) && window->windowType() != Qt::Popup) {
                m_popup->reject();
                return true;
            }
        }
        return false;
    }

private:
    SettingsPopup *m_popup;
};

SettingsPopup::SettingsPopup(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_title(makeDialogTitle(this)),
      m_content(new QVBoxLayout) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The card's own frame comes from the theme's sheet, by this name.
    setObjectName(QStringLiteral("settingsPopup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(dialog.padding, dialog.padding, dialog.padding, dialog.padding);
    column->setSpacing(dialog.spacing);
    column->addWidget(m_title);
    m_content->setSpacing(dialog.spacing);
    column->addLayout(m_content);
    new OutsideClicks(this);
}

bool SettingsPopup::isOwnWindow(const QWidget *window) const {
    for (const QWidget *w = window; w != nullptr; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

bool SettingsPopup::event(QEvent *event) {
    // Escape is the card's own, whichever window the system counts as active: no shortcut of the window below
    // takes it first.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        // Which window took over is known only once the change is done.
        QTimer::singleShot(0, this, [this] {
            const QWidget *active = QApplication::activeWindow();
            if (isVisible() && !isActiveWindow() && (active == nullptr || !isOwnWindow(active)))
                reject();
        });
    }
    return QDialog::event(event);
}

void SettingsPopup::addButtonRow(std::initializer_list<QPushButton *> buttons, QPushButton *primary) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons) {
        button->setAutoDefault(false);
        if (button == primary) {
            makeFilled(button);
        } else {
            button->setFlat(true);
        }
        row->addWidget(button);
    }
    m_content->addSpacing(tokens::rowSpacing);
    m_content->addLayout(row);
}

void SettingsPopup::present() {
    adjustSize();
    if (QWidget *asking = parentWidget()) {
        QWidget *window = asking->window();
        const QPoint centre = window->mapToGlobal(window->rect().center());
        move(centre - rect().center());
    }
    show();
    // Keys go to the card at once, as they went to the popup it stands for.
    activateWindow();
}

}  // namespace qm::ui
