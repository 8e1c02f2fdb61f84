/*
 * Builds the shortcuts popup from the key table: entries of one action are merged into a single
 * row, each row gets the localized name and the keys text, and the table is sized to show every
 * row without scrolling. A close button accepts the dialog. openShortcutsHelp creates the popup on
 * the heap, presents it and returns it.
 */
#include "ui/inbox/shortcuts_help.h"

#include "app/shell/ui_language.h"
#include "core/theme/theme_tokens.h"
#include "ui/inbox/shortcut_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;

ShortcutsHelp::ShortcutsHelp(graph::Graph &graph, QWidget *parent)
    : SettingsPopup(parent), m_table(new QTableWidget(this)) {
    const auto &texts = app::uiTexts(graph);
    // The direction follows the interface language, so the whole popup mirrors for a right-to-left
    // language.
    setLayoutDirection(l10n::isRightToLeft(texts.language()) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(texts.keyboardShortcuts());
    titleLabel()->setText(texts.keyboardShortcuts());

    // One row per action: an action the window binds and the list also handles shows all its keys together.
    QList<Shortcut> rows;
    // The first entry of an action fixes the row's place and name, later ones only add keys: J
    // then Down for next give one row "J, Down", so 20 entries make 18 rows.
    for (const Shortcut &shortcut : shortcutTable()) {
        auto same = std::find_if(rows.begin(), rows.end(),
                                 [&shortcut](const Shortcut &row) { return row.action == shortcut.action; });
        if (same == rows.end())
            rows.append(shortcut);
        else
            same->keys.append(shortcut.keys);
    }
    m_table->setObjectName(QStringLiteral("shortcutsTable"));
    m_table->setColumnCount(2);
    m_table->setRowCount(int(rows.size()));
    m_table->setHorizontalHeaderLabels({texts.shortcutAction(), texts.shortcutKeys()});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAccessibleName(texts.keyboardShortcuts());
    for (int row = 0; row < rows.size(); ++row) {
        const Shortcut &shortcut = rows[row];
        // `text` is a member-function pointer, called on the localizations object to get the
        // action's name.
        auto *name = new QTableWidgetItem((texts.*shortcut.text)());
        auto *keys = new QTableWidgetItem(keysText(shortcut));
        // Read aloud as one line: "Archive, Ctrl+E".
        name->setData(Qt::AccessibleTextRole, name->text() + QStringLiteral(", ") + keys->text());
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, keys);
    }
    // Columns are sized before the last is stretched, so the name column fits the longest name and
    // the keys take the rest.
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The header, the frame on both sides and every row: a 24-pixel header, a 1-pixel frame and 18
    // rows of 20 pixels need 386 pixels.
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth();
    for (int row = 0; row < m_table->rowCount(); ++row)
        height += m_table->rowHeight(row);
    m_table->setMinimumHeight(height);
    // The header's full length plus spacing, so neither column is cut off.
    m_table->setMinimumWidth(m_table->horizontalHeader()->length() + tokens::spaceXl);
    content()->addWidget(m_table);

    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(texts.close());
    addButtonRow({close}, close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Keys go to the table, not the button, so the arrows move through the rows at once.
    m_table->setFocus();
}

ShortcutsHelp *openShortcutsHelp(graph::Graph &graph, QWidget *parent) {
    auto *help = new ShortcutsHelp(graph, parent);
    help->present();
    return help;
}

}  // namespace qm::ui::inbox
