#include "ui/dialogs/settings_popup.h"

#include "core/theme/component_styles.h"
#include "core/theme/compose_tokens.h"
#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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

SettingsPopup::SettingsPopup(QWidget *parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_title(makeDialogTitle(this)), m_content(new QVBoxLayout) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The card's own frame comes from the theme's sheet, by this name.
    setObjectName(QStringLiteral("settingsPopup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(dialog.padding, dialog.padding, dialog.padding, dialog.padding);
    column->setSpacing(dialog.spacing);
    column->addWidget(m_title);
    m_content->setSpacing(dialog.spacing);
    column->addLayout(m_content);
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
}

}  // namespace qm::ui
