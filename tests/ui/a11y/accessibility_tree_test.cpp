// The screens as a screen reader reads them: each is shown on a private X server with the accessibility bus of
// the test session, and walk_tree.py reads the tree over AT-SPI from outside the process. The table below holds
// for every screen; the mail window adds what its rows and list must say.

#include "ui/inbox/inbox_fixture.h"

#include "support/xvfb.h"
#include "ui/compose/compose_screen.h"
#include "ui/dialogs/signature_dialog.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/login/login_screen.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/reading/reading_pane.h"
#include "ui/widgets/notice_bar.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>

#include <cstdio>

namespace qm::test {
namespace {

struct Node {
    QString path;
    QString role;
    QString name;
    QString text;
    QString keys;
    QStringList states;
    int children = 0;
    bool has(const char *state) const { return states.contains(QLatin1String(state)); }
    QString describe() const { return role + QStringLiteral(" at ") + path; }
};

// Debian's interpreter: pyatspi is a Debian package, not on another Python's path.
QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// The tree of this process as another process reads it over AT-SPI.
QList<Node> readTree() {
    QProcess walker;
    walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    walker.start(python(), {QStringLiteral(QM_TEST_SOURCE_DIR "/tests/ui/a11y/walk_tree.py"),
                            QString::number(QCoreApplication::applicationPid())});
    // The walker's calls are answered by this event loop: spin it while waiting.
    EXPECT_TRUE(waitUntil([&] { return walker.state() == QProcess::NotRunning; }, std::chrono::seconds{90}));
    EXPECT_EQ(walker.exitCode(), 0);
    QList<Node> nodes;
    for (const QByteArray &line : walker.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty() || o.contains(QStringLiteral("error")))
            continue;
        QStringList path;
        for (const auto &i : o.value(QStringLiteral("path")).toArray())
            path.append(QString::number(i.toInt()));
        QStringList states;
        for (const auto &s : o.value(QStringLiteral("states")).toArray())
            states.append(s.toString());
        nodes.append({path.join(QLatin1Char('/')), o.value(QStringLiteral("role")).toString(),
                      o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("text")).toString(),
                      o.value(QStringLiteral("keys")).toString(), states, o.value(QStringLiteral("children")).toInt()});
    }
    return nodes;
}

bool isButton(const Node &n) {
    return n.role == QStringLiteral("push button") || n.role == QStringLiteral("toggle button") ||
           n.role == QStringLiteral("check box") || n.role == QStringLiteral("radio button");
}

// What holds on every screen: each focusable node on screen has a name and a role a reader knows, and every
// button is reached by Tab or by a key of its own.
struct Findings {
    int focusable = 0;
    QStringList unnamed;
    QStringList roleless;
    QStringList unreachable;
};

Findings inspect(const QList<Node> &nodes) {
    Findings f;
    QHash<QString, QString> roles;
    for (const auto &n : nodes)
        roles.insert(n.path, n.role);
    const auto parentRole = [&](const Node &n) { return roles.value(n.path.section(QLatin1Char('/'), 0, -2)); };
    for (const auto &n : nodes) {
        if (!n.has("showing"))
            continue;
        if (n.has("focusable")) {
            ++f.focusable;
            // A web document is read by its content; its name would be the page's title.
            if (n.name.trimmed().isEmpty() && !(n.role == QStringLiteral("document web") && n.children > 0))
                f.unnamed.append(n.describe());
            // The web view is Qt's container of the page's document, which is the focus target itself.
            const bool webView =
                n.children == 1 && roles.value(n.path + QStringLiteral("/0")) == QStringLiteral("document web");
            if (n.role == QStringLiteral("unknown") || n.role == QStringLiteral("invalid") ||
                (n.role == QStringLiteral("filler") && !webView))
                f.roleless.append(n.describe() + QStringLiteral(" ") + n.name);
        }
        // Icons inside a text field are decoration of the field, which has the focus.
        const bool inField = parentRole(n).contains(QStringLiteral("text"));
        if (isButton(n) && n.has("enabled") && !n.has("focusable") && n.keys.isEmpty() && !inField)
            f.unreachable.append(n.name.isEmpty() ? n.describe() : n.name);
    }
    return f;
}

void expectReadable(const char *screen, const QList<Node> &nodes) {
    SCOPED_TRACE(screen);
    ASSERT_FALSE(nodes.isEmpty()) << "nothing on the accessibility bus";
    const Findings f = inspect(nodes);
    // QM_A11Y_DUMP=1 prints the whole tree, to find the widget behind a path.
    if (qEnvironmentVariableIsSet("QM_A11Y_DUMP"))
        for (const auto &n : nodes)
            std::printf("  %s %s \"%s\" [%s]\n", qPrintable(n.path), qPrintable(n.role), qPrintable(n.name.left(60)),
                        qPrintable(n.states.join(QLatin1Char(' '))));
    // The figure the review of the screens is kept by.
    std::printf("[a11y] %s: %d nodes, %d focusable, %d unnamed, %d without a role, %d unreachable buttons\n", screen,
                int(nodes.size()), f.focusable, int(f.unnamed.size()), int(f.roleless.size()),
                int(f.unreachable.size()));
    EXPECT_GT(f.focusable, 0);
    EXPECT_TRUE(f.unnamed.isEmpty()) << f.unnamed.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(f.roleless.isEmpty()) << f.roleless.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(f.unreachable.isEmpty()) << f.unreachable.join(QStringLiteral("; ")).toStdString();
}

QList<Node> withRole(const QList<Node> &nodes, const QString &role) {
    QList<Node> found;
    for (const auto &n : nodes)
        if (n.role == role && n.has("showing"))
            found.append(n);
    return found;
}

const QString kHtmlBody = QStringLiteral("Ferrets sleep eighteen hours a day.");

class AccessibilityTree : public InboxFixture {
protected:
    void addOverrides(graph::GraphOptions &options) override {
        options.overrides.push_back(app::messageDetailProvider.overrideWith(
            [](graph::Ref, domain::MailSummary summary) -> QCoro::Task<domain::MailDetail> {
                domain::MailDetail d;
                d.summary = summary;
                d.summary.isSeen = true;
                d.folderPath = summary.folderPath;
                d.to = {domain::MailPerson{QStringLiteral("ann@example.org"), QStringLiteral("Ann")}};
                d.html =
                    QStringLiteral("<html><body><h1>Notes</h1><p>") + kHtmlBody + QStringLiteral("</p></body></html>");
                co_return d;
            }));
    }

    void fillMailbox() {
        signIn({QStringLiteral("ann@example.org")});
        useList(listOf({
            {1, "Lena Fischer <lena@example.org>", "Quarterly planning", 12, false, true},
            {2, "Omar Haddad <omar@example.org>", "Lunch on Friday?", 30, true, false,
             QStringLiteral("ann@example.org"), std::nullopt, true},
            {3, "Mia Chen <mia@example.org>", "Invoice 2026-041", 90, true, false},
        }));
    }

    ui::InboxScreen &showMailWindow(int width, l10n::Language language = l10n::Language::en) {
        m_graph->controller(app::uiLanguageProvider).set(language);
        QApplication::setLayoutDirection(l10n::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
        ui::InboxScreen::Options options;
        graph::Graph *graph = m_graph.get();
        options.readingPane = [graph](QWidget *parent, std::function<void()> close) -> QWidget * {
            return new ui::ReadingPane(*graph, std::move(close), parent);
        };
        auto &s = show(width, 800, options);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_router.get()));
        return s;
    }
};

TEST_F(AccessibilityTree, MailWindowWithAnHtmlMailOpenInBothLanguages) {
    enum State { unread, pinned, attachments };
    struct LanguageCase {
        l10n::Language language;
        const char *name;
        QStringList states;  // by State
    };
    const LanguageCase languages[] = {
        {l10n::Language::en, "mail window (English)", {"Unread", "Pinned", "Has attachments"}},
        {l10n::Language::ar, "mail window (Arabic)", {"غير مقروءة", "مثبّتة", "فيها مرفقات"}},
    };
    struct RowCase {
        const char *subject;
        const char *sender;
        QList<State> states;
    };
    const RowCase rows[] = {
        {"Quarterly planning", "Lena Fischer", {unread, pinned}},
        {"Lunch on Friday?", "Omar Haddad", {attachments}},
        {"Invoice 2026-041", "Mia Chen", {}},
    };
    fillMailbox();
    for (const auto &language : languages) {
        SCOPED_TRACE(language.name);
        auto &s = showMailWindow(1280, language.language);
        auto *list = s.listPane()->list();
        const auto &model = *list->threadModel();
        m_graph->controller(app::selectedThreadKeyProvider).select(model.row(model.rowCount() - 1).thread);
        // The page's text reaches the tree only once the page has loaded.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto nodes = readTree();
                return std::any_of(nodes.begin(), nodes.end(), [](const Node &n) {
                    return n.name.contains(kHtmlBody) || n.text.contains(kHtmlBody);
                });
            },
            std::chrono::seconds{40}))
            << "the message page's text is not in the tree";

        const auto nodes = readTree();
        expectReadable(language.name, nodes);

        // The list is named after the folder shown, and its rows say what the painted row shows.
        const auto lists = withRole(nodes, QStringLiteral("list"));
        ASSERT_FALSE(s.listPane()->title().isEmpty());
        EXPECT_TRUE(
            std::any_of(lists.begin(), lists.end(), [&](const Node &n) { return n.name == s.listPane()->title(); }));
        const auto items = withRole(nodes, QStringLiteral("list item"));
        for (const auto &row : rows) {
            SCOPED_TRACE(row.subject);
            const auto it = std::find_if(items.begin(), items.end(), [&](const Node &n) {
                return n.name.contains(QString::fromUtf8(row.subject));
            });
            ASSERT_NE(it, items.end());
            EXPECT_TRUE(it->name.contains(QString::fromUtf8(row.sender))) << it->name.toStdString();
            for (const State state : {unread, pinned, attachments})
                EXPECT_EQ(it->name.contains(language.states[state]), row.states.contains(state))
                    << it->name.toStdString();
        }
        // The open conversation is the list's selection.
        const auto selected =
            std::count_if(items.begin(), items.end(), [](const Node &n) { return n.has("selected"); });
        EXPECT_EQ(selected, 1);
    }
}

// Qt 6.4's list accessibility fails (and can crash the bridge) when a focused list with rows has no current
// row. Replacing every row, emptying and refilling the list keeps one current row, which the tree reports as
// the focused item.
TEST_F(AccessibilityTree, RowsReplacedUnderAScreenReaderKeepAFocusedRow) {
    fillMailbox();
    auto &s = showMailWindow(1280);
    auto *list = s.listPane()->list();
    QApplication::setActiveWindow(m_router.get());
    list->setFocus();
    struct Step {
        const char *name;
        QList<Msg> mail;
    };
    const Step steps[] = {
        {"every row replaced",
         {{7, "Noah Weber <noah@example.org>", "Invoice", 5}, {8, "Priya Nair <priya@example.org>", "Photos", 50}}},
        {"emptied", {}},
        {"filled again", {{9, "Tom Berg <tom@example.org>", "Tickets", 1}}},
        {"a pinned row comes first",
         {{9, "Tom Berg <tom@example.org>", "Tickets", 1},
          {10, "Lena Fischer <lena@example.org>", "Plans", 90, true, true}}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        useList(listOf(step.mail));
        await(m_graph->controller(app::messageListProvider).refresh());
        QTest::qWait(50);
        const int conversations = int(step.mail.size());
        EXPECT_EQ(list->currentIndex().isValid(), conversations > 0);
        const auto items = withRole(readTree(), QStringLiteral("list item"));
        const auto named = std::count_if(items.begin(), items.end(), [](const Node &n) { return !n.name.isEmpty(); });
        EXPECT_EQ(named, conversations);
        const auto focused = std::count_if(items.begin(), items.end(), [](const Node &n) { return n.has("focused"); });
        EXPECT_EQ(focused, conversations > 0 ? 1 : 0);
        // The keyboard goes on from there.
        QTest::keyClick(list, Qt::Key_Down);
    }
}

TEST_F(AccessibilityTree, LoginComposerAndADialog) {
    struct ScreenCase {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const ScreenCase screens[] = {
        {"login",
         [this]() -> std::unique_ptr<QWidget> {
             m_router = std::make_unique<ui::Router>();
             m_router->addRoute(QStringLiteral("/login"), [this](ui::Router &router) {
                 return new ui::LoginScreen(*m_graph, router, ui::LoginMode::firstSignIn);
             });
             m_router->go(QStringLiteral("/login"));
             auto *router = m_router.release();
             return std::unique_ptr<QWidget>(router);
         }},
        {"composer",
         [this]() -> std::unique_ptr<QWidget> {
             return std::make_unique<ui::ComposeScreen>(*m_graph, domain::ComposeDraft{},
                                                        QStringList{QStringLiteral("ann@example.org")});
         }},
        {"discard dialog",
         [this]() -> std::unique_ptr<QWidget> {
             auto composer = std::make_unique<ui::ComposeScreen>(*m_graph, domain::ComposeDraft{},
                                                                 QStringList{QStringLiteral("ann@example.org")});
             composer->resize(900, 700);
             composer->show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(composer.get()));
             // Closing a composer with text asks before throwing it away.
             composer->findChild<QLineEdit *>(QStringLiteral("subjectEdit"))->setText(QStringLiteral("Lunch"));
             composer->requestClose();
             return composer;
         }},
        {"signature dialog",
         [this]() -> std::unique_ptr<QWidget> {
             auto host = std::make_unique<QWidget>();
             host->resize(900, 700);
             host->show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
             // The settings cards act as popups, yet a screen reader must find them and what is in them.
             ui::openSignatureDialog(*m_graph, host.get());
             return host;
         }},
    };
    signIn({QStringLiteral("ann@example.org")});
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        auto widget = screen.make();
        if (!widget->isVisible()) {
            widget->resize(900, 700);
            widget->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        if (QString::fromLatin1(screen.name).contains(QStringLiteral("dialog"))) {
            auto *dialog = widget->findChild<QDialog *>();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        const QList<Node> tree = readTree();
        expectReadable(screen.name, tree);
        if (QString::fromLatin1(screen.name) == QStringLiteral("signature dialog")) {
            const auto buttons = withRole(tree, QStringLiteral("push button"));
            EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(),
                                    [](const Node &n) { return n.name == QStringLiteral("Save"); }));
            EXPECT_FALSE(withRole(tree, QStringLiteral("text")).isEmpty());
        }
    }
}

// Notices are spoken: each one, also one replacing another still shown, reaches AT-SPI as an alert that
// appears with the notice's text as its name.
TEST_F(AccessibilityTree, NoticesAreAnnouncedAsAlerts) {
    QWidget host;
    host.resize(800, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ui::NoticeBar bar(&host);

    QProcess listener;
    listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener.start(python(),
                   {QStringLiteral(QM_TEST_SOURCE_DIR "/tests/ui/a11y/walk_tree.py"), QStringLiteral("--listen"),
                    QString::number(QCoreApplication::applicationPid()), QStringLiteral("60")});
    QByteArray out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += listener.readAllStandardOutput();
            return out.contains("ready\n") || listener.state() == QProcess::NotRunning;
        },
        std::chrono::seconds{30}));
    ASSERT_TRUE(out.contains("ready\n"));

    const auto announcedIn = [](const QByteArray &events) {
        QStringList names;
        for (const QByteArray &line : events.split('\n')) {
            const QJsonObject e = QJsonDocument::fromJson(line).object();
            if (e.value(QStringLiteral("type")).toString() == QStringLiteral("object:state-changed:showing") &&
                e.value(QStringLiteral("detail")).toInt() == 1 &&
                e.value(QStringLiteral("role")).toString() == QStringLiteral("alert"))
                names.append(e.value(QStringLiteral("name")).toString());
        }
        return names;
    };
    // The bridge learns of a new listener over the bus a moment after it registers: a first notice, shown until
    // it is heard, makes sure none of the ones under test falls into that gap.
    const QString probe = QStringLiteral("Checking mail");
    ASSERT_TRUE(waitUntil(
        [&] {
            bar.show(app::Notice{probe, std::chrono::milliseconds{0}, std::nullopt});
            QTest::qWait(200);
            bar.hide();
            out += listener.readAllStandardOutput();
            return announcedIn(out).contains(probe) || listener.state() == QProcess::NotRunning;
        },
        std::chrono::seconds{20}));
    ASSERT_TRUE(announcedIn(out).contains(probe));
    QTest::qWait(300);
    out += listener.readAllStandardOutput();
    const qsizetype heardBefore = announcedIn(out).size();

    const QStringList notices = {QStringLiteral("Sending…"), QStringLiteral("Conversation archived"),
                                 QStringLiteral("That didn't work. Your list was refreshed.")};
    // The listener reads each alert's name when its event arrives: give it the time before the next notice.
    bar.show(app::Notice{notices[0], std::chrono::milliseconds{0}, std::nullopt});
    QTest::qWait(300);
    bar.show(app::Notice{notices[1], std::chrono::milliseconds{0}, app::NoticeAction{QStringLiteral("Undo"), [] {}}});
    QTest::qWait(300);
    bar.hide();
    bar.show(app::Notice{notices[2], std::chrono::milliseconds{0}, std::nullopt});
    ASSERT_TRUE(waitUntil(
        [&] {
            out += listener.readAllStandardOutput();
            return announcedIn(out).size() >= heardBefore + notices.size() || listener.state() == QProcess::NotRunning;
        },
        std::chrono::seconds{30}));
    listener.kill();
    listener.waitForFinished();

    const QStringList announced = announcedIn(out).mid(heardBefore);
    EXPECT_EQ(announced, notices);
}

}  // namespace
}  // namespace qm::test

// The tests run on a private X server, with Qt's accessibility bridge on as a screen reader would turn it on.
int main(int argc, char **argv) {
    qm::test::Xvfb xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qm::ui::reading::prepareMailWebEngine();
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
