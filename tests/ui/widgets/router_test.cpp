/*
 * Checks the Router's stack of screens: go() replaces the whole stack, push() adds a screen above
 * the current one, and pop() removes the top. Each route builds its screen on demand through a
 * registered factory. The fixture registers four paths whose factories make labels showing their
 * own path and remembers each one through a QPointer, so a destroyed screen shows up as a null
 * pointer once deferred deletions are flushed. Tests read state through location(), canPop(),
 * count(), currentWidget() and currentScreen(), and follow locationChanged.
 */
#include "ui/widgets/router.h"
#include "core/errors/errors.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using qm::ui::Router;

namespace {

// A router whose screens are labels named after their path; every screen made is remembered.
struct RouterFixture : ::testing::Test {
    RouterFixture() {
        for (const QString &path :
             {QStringLiteral("/"), QStringLiteral("/login"), QStringLiteral("/home"), QStringLiteral("/add-account")}) {
            // path is captured by value because the loop variable ends with each iteration; this
            // is captured so screens land in made in creation order.
            router.addRoute(path, [this, path](Router &) -> QWidget * {
                auto *screen = new QLabel(path);
                made.append(screen);
                return screen;
            });
        }
    }

    // Deferred deletions happen on the event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Only valid while currentWidget() is a QLabel, so the test that sets a wrapper does not call
    // it.
    QString shown() const { return qobject_cast<QLabel *>(router.currentWidget())->text(); }

    Router router;
    // A QPointer turns null when its widget is deleted, which is how the tests observe that a
    // screen was destroyed.
    QList<QPointer<QWidget>> made;
};

TEST_F(RouterFixture, GoReplacesTheStackAndDestroysTheScreensLeft) {
    router.go(QStringLiteral("/"));
    router.push(QStringLiteral("/home"));
    router.go(QStringLiteral("/login"));
    // Screens dropped by go() are deleted later on the event loop, so the null checks below need
    // this flush first.
    flushDeletes();

    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    EXPECT_EQ(shown(), QStringLiteral("/login"));
    EXPECT_FALSE(router.canPop());
    // Three screens were made, '/', '/home' and '/login', and go() destroyed the first two.
    ASSERT_EQ(made.size(), 3);
    EXPECT_TRUE(made[0].isNull());
    EXPECT_TRUE(made[1].isNull());
    EXPECT_EQ(router.count(), 1);

    // Going to the same path again makes a fresh screen.
    router.go(QStringLiteral("/login"));
    flushDeletes();
    EXPECT_TRUE(made[2].isNull());
    // made[3] is the fresh '/login' screen, while made[2], the previous one, has been deleted.
    EXPECT_EQ(router.currentScreen(), made[3].data());
}

TEST_F(RouterFixture, PushAndPopKeepTheScreensBelow) {
    QStringList locations;
    // Records every location change in order, so the test can check that popping the last screen
    // emits nothing.
    QObject::connect(&router, &Router::locationChanged, [&](const QString &path) { locations.append(path); });
    router.go(QStringLiteral("/home"));
    EXPECT_FALSE(router.canPop());
    router.push(QStringLiteral("/add-account"));
    EXPECT_TRUE(router.canPop());
    EXPECT_EQ(shown(), QStringLiteral("/add-account"));

    router.pop();
    flushDeletes();
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    // The screen below is the same one, not rebuilt; the popped one is gone.
    EXPECT_EQ(router.currentScreen(), made[0].data());
    EXPECT_TRUE(made[1].isNull());
    EXPECT_FALSE(router.canPop());

    router.pop();  // the only screen stays
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    // Only three entries, from go, push and the first pop; the second pop changed nothing and
    // emitted no signal.
    EXPECT_EQ(locations,
              (QStringList{QStringLiteral("/home"), QStringLiteral("/add-account"), QStringLiteral("/home")}));
}

TEST_F(RouterFixture, WrapperSurroundsEveryScreenButCurrentScreenIsTheScreenItself) {
    QList<QWidget *> wrapped;
    // The wrapper reparents the screen into a new frame and returns that frame, which the router
    // then holds in place of the screen.
    router.setWrapper([&](QWidget *screen) {
        auto *frame = new QWidget;
        screen->setParent(frame);
        wrapped.append(screen);
        return frame;
    });
    router.go(QStringLiteral("/"));
    router.push(QStringLiteral("/login"));
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_EQ(router.currentScreen(), wrapped[1]);
    // The router's current widget is the wrapping frame, while currentScreen() still returns the
    // label inside it.
    EXPECT_EQ(router.currentWidget(), wrapped[1]->parentWidget());
}

TEST_F(RouterFixture, UnknownPathIsAProgrammingError) {
    router.go(QStringLiteral("/"));
    // An unregistered path throws StateError and leaves the current location unchanged.
    EXPECT_THROW(router.go(QStringLiteral("/nowhere")), qm::core::StateError);
    EXPECT_EQ(router.location(), QStringLiteral("/"));
}

}  // namespace
