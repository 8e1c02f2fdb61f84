#include "ui/compose/recipient_field.h"

#include "core/theme/compose_tokens.h"
#include "ui/widgets/divider.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringListModel>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;

namespace {

// Where the last address of a recipient text starts: after its last separator.
qsizetype lastPieceStart(const QString &text) {
    static const QRegularExpression separator(QStringLiteral("[,;\\s]"));
    return text.lastIndexOf(separator) + 1;
}

}  // namespace

AddressCompleter::AddressCompleter(QObject *parent) : QCompleter(parent), m_model(new QStringListModel(this)) {
    setModel(m_model);
    setCaseSensitivity(Qt::CaseInsensitive);
    setFilterMode(Qt::MatchContains);
    setCompletionMode(QCompleter::PopupCompletion);
    setModelSorting(QCompleter::UnsortedModel);
    setMaxVisibleItems(6);
    // The completer filters its popup's events itself, so eventFilter below sees them.
    popup()->setLayoutDirection(Qt::LeftToRight);
}

void AddressCompleter::setAddresses(const QStringList &addresses) {
    m_model->setStringList(addresses);
}

QStringList AddressCompleter::splitPath(const QString &path) const {
    const QString piece = path.mid(lastPieceStart(path));
    // An empty piece would list every address after each comma.
    return {piece.isEmpty() ? QStringLiteral("\x01") : piece};
}

QString AddressCompleter::pathFromIndex(const QModelIndex &index) const {
    const QString chosen = index.data(Qt::EditRole).toString();
    auto *field = qobject_cast<QLineEdit *>(widget());
    if (!field) {
        return chosen;
    }
    const QString text = field->text();
    return text.left(lastPieceStart(text)) + chosen + QStringLiteral(", ");
}

bool AddressCompleter::eventFilter(QObject *watched, QEvent *event) {
    // The type first: popup() creates the popup on first use, whose own events pass through here.
    const QEvent::Type type = event->type();
    // Escape with the list open only closes the list: the field claims the key before the composer's own
    // Escape shortcut (close, asking to discard) can take it.
    if (type == QEvent::ShortcutOverride && watched == widget() && popup()->isVisible() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress && watched == popup()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Tab and Enter accept the highlighted address (the first one unless the user moved); Tab then moves
        // on to the next field (Shift+Tab back), so that what is typed next never lands in this one.
        if (tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QModelIndex current = popup()->currentIndex();
            if (!current.isValid()) {
                current = completionModel()->index(0, 0);
            }
            auto *field = qobject_cast<QLineEdit *>(widget());
            if (current.isValid() || tab) {
                popup()->hide();
            }
            if (current.isValid() && field) {
                field->setText(pathFromIndex(current));
            }
            if (key->key() == Qt::Key_Tab) {
                Q_EMIT movedOn();
            } else if (tab && field) {
                QKeyEvent back(QEvent::KeyPress, key->key(), key->modifiers());
                QApplication::sendEvent(field, &back);
            }
            if (current.isValid() || tab) {
                return true;
            }
        }
    }
    // A press outside the list closes it and still reaches what it points at in the composer (a click on
    // Subject puts the caret there), where QCompleter alone would swallow it.
    if (type == QEvent::MouseButtonPress && watched == popup() &&
        !popup()->rect().contains(
            popup()->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPoint global = press->globalPosition().toPoint();
        popup()->hide();
        QWidget *window = widget() ? widget()->window() : nullptr;
        QWidget *target = window ? window->childAt(window->mapFromGlobal(global)) : nullptr;
        if (target) {
            if (target->focusPolicy() & Qt::ClickFocus) {
                target->setFocus(Qt::MouseFocusReason);
            }
            QMouseEvent replay(QEvent::MouseButtonPress, target->mapFromGlobal(global), global, press->button(),
                               press->buttons(), press->modifiers());
            QApplication::sendEvent(target, &replay);
        }
        return true;
    }
    return QCompleter::eventFilter(watched, event);
}

RecipientField::RecipientField(const QString &objectName, QWidget *parent)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_edit(new QLineEdit(this)),
      m_row(new QHBoxLayout),
      m_completer(new AddressCompleter(this)) {
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = m_row;
    row->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH, tokens::rowPaddingV);
    row->setSpacing(tokens::rowSpacing);
    m_label->setFixedWidth(tokens::rowLabelWidth);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    m_label->setBuddy(m_edit);
    row->addWidget(m_label);

    m_edit->setObjectName(objectName + QStringLiteral("Edit"));
    // Addresses read left to right in every language.
    m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->setProperty("qmRole", QStringLiteral("bare"));
    m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_edit->setCompleter(m_completer);
    connect(m_edit, &QLineEdit::returnPressed, this, &RecipientField::advance);
    // Tab that accepts a suggestion goes on to the next field, as Enter does after an address.
    connect(m_completer, &AddressCompleter::movedOn, this, &RecipientField::advance);
    row->addWidget(m_edit, 1);
    column->addLayout(row);
    column->addWidget(new Divider(1, this));
}

void RecipientField::setTrailing(QWidget *widget) {
    m_row->addWidget(widget);
}

void RecipientField::setAddresses(const QStringList &addresses) {
    m_completer->setAddresses(addresses);
}

}  // namespace qm::ui
