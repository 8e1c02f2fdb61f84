// Text that comes from outside (subjects, names, addresses, folder and file names) is never rich text: one table
// of hostile values fed through every screen that shows such text, then everything the screen would show read
// back the way Qt shows it (labels, tooltips, button and menu texts, window titles, list items).

#include "app/display/attachment_names.h"
#include "app/inbox/inbox_cells.h"
#include "reading_fixture.h"
#include "ui/compose/compose_screen.h"
#include "ui/inbox/inbox_screen.h"
#include "ui/widgets/notice_bar.h"
#include "ui/widgets/router.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Parses the string as HTML and returns its plain text, which is what a rich-text widget displays.
// For example, "<b>x</b>" comes back as "x", so a markup value that went in unescaped no longer
// contains itself.
QString rendered(const QString &html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Tooltips are rich text whenever they look like it.
QString shownToolTip(const QString &tip) {
    return Qt::mightBeRichText(tip) ? rendered(tip) : tip;
}

// Buttons, menu entries and actions: "&&" shows as '&', a single '&' marks the shortcut key and is not shown.
QString shownMnemonic(const QString &text) {
    // Walks the text once. For "a && b" the first '&' sees a second one, so it emits one '&' and
    // skips the pair, giving "a & b". For "a & b" the lone '&' is dropped, giving "a  b". A
    // trailing '&' is also dropped, because the bounds check fails.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// A label counts as rich only when it is set to RichText, or when it is set to AutoText and Qt's
// heuristic takes its text for markup. PlainText labels never count.
bool isRich(const QLabel *label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// One piece of visible text. The where field names the widget and the part of it, and serves only
// the failure messages.
struct Shown {
    QString where;
    QString raw;    // as handed to Qt
    QString shown;  // as Qt shows it
};

QString nameOf(const QObject *object) {
    // Joins the class name and the object name. With no object name set, this is just the class
    // name followed by a space.
    return QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName();
}

// Collects every text source under root in both raw and shown form. Root is prepended because
// findChildren leaves it out, and its title and tooltip count too. Each widget goes through only
// the first matching branch of label, button, combo box or item view. Empty tooltips are added as
// well; they just never match a value.
QList<Shown> everythingShown(QWidget &root) {
    QList<Shown> out;
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    const auto addActions = [&](const QList<QAction *> &actions, const QString &where) {
        for (const QAction *action : actions) {
            out.append({where + QStringLiteral(" action"), action->text(), shownMnemonic(action->text())});
            out.append({where + QStringLiteral(" action tooltip"), action->toolTip(), shownToolTip(action->toolTip())});
        }
    };
    for (QWidget *widget : widgets) {
        const QString where = nameOf(widget);
        // Only top-level windows show a window title.
        if (widget->isWindow()) {
            out.append({where + QStringLiteral(" title"), widget->windowTitle(), widget->windowTitle()});
        }
        out.append({where + QStringLiteral(" tooltip"), widget->toolTip(), shownToolTip(widget->toolTip())});
        addActions(widget->actions(), where);
        if (const auto *label = qobject_cast<QLabel *>(widget)) {
            out.append({where, label->text(), isRich(label) ? rendered(label->text()) : label->text()});
        } else if (const auto *button = qobject_cast<QAbstractButton *>(widget)) {
            out.append({where, button->text(), shownMnemonic(button->text())});
        } else if (const auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                out.append({where + QStringLiteral(" item"), combo->itemText(i), combo->itemText(i)});
            }
        } else if (const auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)}) {
                    const QString text = index.data(role).toString();
                    out.append({where + QStringLiteral(" row"), text, text});
                }
                const QString tip = index.data(Qt::ToolTipRole).toString();
                out.append({where + QStringLiteral(" row tooltip"), tip, shownToolTip(tip)});
            }
        }
    }
    return out;
}

// The value reaches the screen, and wherever it went in, in any escaped form, it comes out as written. File
// names may show without their hidden characters; nothing else changes. No label reads our input as markup.
void expectShownAsWritten(QWidget &root, const QString &value) {
    // Besides the value itself, this accepts the form shownFileName gives whenever that form
    // differs. This lets a file name pass when it shows with its hidden characters removed.
    QStringList forms{value};
    if (app::display::shownFileName(value) != value) {
        forms.append(app::display::shownFileName(value));
    }
    int reached = 0;
    for (const Shown &item : everythingShown(root)) {
        bool touched = false;
        bool literal = false;
        for (const QString &form : forms) {
            // An item is touched when the value went in as written, HTML-escaped, with each '&'
            // doubled, or when it shows up in the shown text. It is literal only when the shown
            // text holds it unchanged. For example, a label that is given escaped markup and
            // renders it as rich text passes. A label that is given the raw markup as rich text is
            // touched through its raw text, but its rendered text loses the tags, so the check
            // fails.
            touched = touched || item.raw.contains(form) || item.raw.contains(form.toHtmlEscaped()) ||
                      item.raw.contains(QString(form).replace(u'&', QStringLiteral("&&"))) || item.shown.contains(form);
            literal = literal || item.shown.contains(form);
        }
        if (touched) {
            ++reached;
            EXPECT_TRUE(literal) << item.where.toStdString() << " shows \"" << item.shown.toStdString() << '"';
        }
    }
    // Every label on the screen must be plain, including labels the value never reached.
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        EXPECT_FALSE(isRich(label)) << nameOf(label).toStdString() << " reads \"" << label->text().toStdString()
                                    << "\" as markup";
    }
    // Without this check, a screen that dropped the value entirely would pass the loop above with
    // nothing checked.
    EXPECT_GT(reached, 0) << "the value reached nothing on this screen";
}

using PlainTextLabelsTest = ReadingPaneTest;

TEST_F(PlainTextLabelsTest, OutsideTextIsShownAsWrittenOnEveryScreen) {
    const struct {
        const char *name;
        QString value;
    } values[] = {
        {"markup", QStringLiteral("<b>x</b><img src=http://127.0.0.1:1/x>")},
        {"ampersand", QStringLiteral("a & b")},
        {"right-to-left override", QStringLiteral(u"Ann \u202Etxt.exe")},
    };

    // Keeps each built window alive while its tree is read. The windows are released when the next
    // value starts.
    std::vector<std::unique_ptr<QWidget>> owned;
    const auto keep = [&](std::unique_ptr<QWidget> widget) {
        owned.push_back(std::move(widget));
        return owned.back().get();
    };
    const struct {
        const char *name;
        std::function<QWidget *(const QString &)> build;
    } screens[] = {
        {"reading pane and message view",
         [&](const QString &) -> QWidget * {
             // The pane shows the single message set up in the loop below. The wait makes sure its
             // open entries exist before the tree is read.
             auto &shown = pane();
             EXPECT_TRUE(waitForOpenEntries());
             return &shown;
         }},
        {"mail window: folder pane, list title and conversation list",
         [&](const QString &value) -> QWidget * {
             domain::MailAccount account;
             account.email = QStringLiteral("reader@example.org");
             m_graph->controller(app::accountsProvider).signedIn(account);
             // This folder matches the one the loop puts into m_folders, with the value as its
             // name and its path under "Lists/".
             const domain::MailFolder named{value, QStringLiteral("Lists/") + value, domain::FolderRole::other};
             await(m_graph->future(app::accountFoldersProvider(account.email)));
             m_graph->controller(app::selectedFolderProvider).set(named);
             auto router = std::make_unique<ui::Router>();
             router->addRoute(QStringLiteral("/home"), [this](ui::Router &r) {
                 return new ui::InboxScreen(*m_graph, r, ui::InboxScreen::Options{});
             });
             router->resize(1200, 700);
             router->go(QStringLiteral("/home"));
             router->show();
             // Lets the event loop run briefly before the tree is read.
             QTest::qWait(20);
             return keep(std::move(router));
         }},
        {"composer",
         [&](const QString &value) -> QWidget * {
             domain::ComposeDraft draft;
             draft.kind = domain::DraftKind::reply;
             draft.subject = value;
             draft.to = {value};
             draft.quoted = domain::QuotedMessage{value, value, std::nullopt};
             draft.attachments = {
                 domain::DraftAttachment{value + QStringLiteral(".txt"), std::make_shared<const QByteArray>("x")}};
             auto screen = std::make_unique<ui::ComposeScreen>(*m_graph, draft, QStringList{value});
             screen->resize(900, 700);
             screen->show();
             // The recipient is no address: the error line names it.
             screen->send();
             EXPECT_FALSE(screen->errorText().isEmpty());
             return keep(std::move(screen));
         }},
        {"notice",
         [&](const QString &value) -> QWidget * {
             auto window = std::make_unique<QWidget>();
             window->resize(600, 400);
             auto *bar = new ui::NoticeBar(window.get());
             window->show();
             // The notice text carries a "Saved " prefix, which is why the checks look for
             // containment and not equality.
             bar->show(app::Notice{QStringLiteral("Saved ") + value, std::chrono::seconds{10}, std::nullopt});
             return keep(std::move(window));
         }},
    };

    for (const auto &value : values) {
        SCOPED_TRACE(value.name);
        // Windows from the previous value are destroyed and the fixture is reset, so none of them
        // is left to be read with this value.
        owned.clear();
        TearDown();
        auto summary = message(1, 9, true);
        summary.subject = value.value;
        // The same value fills the subject, the sender's name, every recipient's name and the
        // attachment name, so each header field on the screens gets its own copy.
        summary.from = domain::MailPerson{QStringLiteral("sender@example.org"), value.value};
        auto detail = htmlDetail(summary, QStringLiteral("<p>body</p>"));
        detail.to = {domain::MailPerson{QStringLiteral("r@example.org"), value.value},
                     domain::MailPerson{QStringLiteral("s@example.org"), value.value}};
        detail.cc = {domain::MailPerson{QStringLiteral("c@example.org"), value.value}};
        detail.attachments = {domain::MailAttachment{value.value + QStringLiteral(".pdf"), QStringLiteral("2")}};
        m_table->details.insert(summary.key(), detail);
        // The folder list holds INBOX and a folder named by the value.
        m_folders = std::make_shared<QList<domain::MailFolder>>(QList<domain::MailFolder>{
            {QStringLiteral("INBOX"), QStringLiteral("INBOX"), domain::FolderRole::inbox},
            {value.value, QStringLiteral("Lists/") + value.value, domain::FolderRole::other}});
        useMessages({summary});
        // Each screen is built for the current value, and its whole widget tree is checked against
        // that value.
        for (const auto &screen : screens) {
            SCOPED_TRACE(screen.name);
            expectShownAsWritten(*screen.build(value.value), value.value);
        }
    }
}

}  // namespace
}  // namespace qm::test
