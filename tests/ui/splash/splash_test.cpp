/*
 * Checks the splash screen's timing and navigation with time under the test's control. The splash
 * gets its restore and pause coroutines through its Options, and both sleep on a ManualClock that
 * moves only when a test calls advanceTo. Each advance resumes the sleeping coroutines and then
 * flushes posted events, so any navigation they started is visible to the next EXPECT. The fixture
 * registers /home and /login as plain labels and "/" as the splash, and it counts restore attempts
 * so that failures can be injected. A last test samples the splash's static animation curves at
 * fixed times.
 */
#include "core/errors/errors.h"
#include "data/storage/account_repository.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "ui/splash/splash_screen.h"
#include "ui/widgets/router.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qm::ui::Router;
using qm::ui::SplashScreen;
using std::chrono::milliseconds;

namespace {

// A clock the test moves by hand: sleeps end when the test advances it past their end.
class ManualClock : public QObject {
    Q_OBJECT
public:
    milliseconds now() const { return m_now; }

    // Time may also move backwards, as the case loops do with advanceTo(0ms); a sleep whose end
    // still lies ahead keeps waiting.
    void advanceTo(milliseconds time) {
        m_now = time;
        emit advanced();
        // Whatever the sleeps that ended started (a navigation) runs before the test looks.
        QCoreApplication::sendPostedEvents();
    }

signals:
    void advanced();

private:
    milliseconds m_now{0};
};

// The end is fixed when the sleep starts, and each advanced signal resumes the loop, which waits
// again until now reaches the end. Example: started at 0 with 200 ms, advanceTo(100ms) resumes and
// re-waits, advanceTo(1399ms) ends it. A zero duration finishes without waiting.
QCoro::Task<> sleepOn(ManualClock *clock, milliseconds duration) {
    const milliseconds end = clock->now() + duration;
    while (clock->now() < end) {
        auto tick = qCoro(clock, &ManualClock::advanced);
        co_await std::move(tick);
    }
}

// Sleeps for the delay first, so the restore result, or the IoError when fail is set, appears only
// once the clock passes start + delay.
QCoro::Task<bool> restoreAfter(ManualClock *clock, milliseconds delay, qm::graph::Graph *graph, bool fail) {
    auto waiting = sleepOn(clock, delay);
    co_await std::move(waiting);
    if (fail)
        throw qm::core::IoError(QStringLiteral("the preference file could not be read"));
    co_return graph->controller(qm::app::accountsProvider).restore();
}

class SplashTest : public qm::test::AppGraphTest {
protected:
    void SetUp() override {
        AppGraphTest::SetUp();
        for (const QString &path : {QStringLiteral("/home"), QStringLiteral("/login")})
            router.addRoute(path, [path](Router &) -> QWidget * { return new QLabel(path); });
    }

    // Shows the splash in the router with the restore taking `delay` on the test's clock.
    SplashScreen *start(milliseconds delay, const int *failures = nullptr) {
        // The route builds a fresh splash each time "/" is shown; the lambdas copy the clock and
        // graph pointers because the splash calls them after start has returned.
        router.addRoute(QStringLiteral("/"), [this, delay, failures](Router &r) -> QWidget * {
            SplashScreen::Options options;
            ManualClock *clock = &m_clock;
            qm::graph::Graph *g = &graph();
            options.restore = [clock, delay, g, failures, this] {
                // With failures set to 1, the first restore sees 0 < 1 and fails, and the second
                // sees 1 < 1 and succeeds; m_restores counts calls only when failures is given,
                // because && stops before the increment otherwise.
                const bool fail = failures && m_restores++ < *failures;
                return restoreAfter(clock, delay, g, fail);
            };
            options.pause = [clock](milliseconds duration) { return sleepOn(clock, duration); };
            options.animate = false;
            return new SplashScreen(graph(), r, options);
        });
        router.go(QStringLiteral("/"));
        QCoreApplication::sendPostedEvents();  // the sequence starts from the event loop
        // Null if "/" did not produce a SplashScreen.
        return qobject_cast<SplashScreen *>(router.currentScreen());
    }

    void storeAccount() {
        graph().read(qm::app::accountRepositoryProvider)->save(qm::test::account(QStringLiteral("ana@example.org")));
    }

    Router router;
    ManualClock m_clock;
    int m_restores = 0;
};

TEST_F(SplashTest, LeavesForTheMailWindowWhenBothTheRestoreAndTheMinimumAreOver) {
    struct Case {
        const char *name;
        milliseconds restore;
        milliseconds leaves;
    };
    // A 200 ms restore leaves at the 1400 ms minimum; a 3000 ms restore leaves when it finishes.
    const Case cases[] = {
        {"quick restore waits for 1.4 s", 200ms, 1400ms},
        {"slow restore is waited for", 3000ms, 3000ms},
    };
    storeAccount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the clock at its leaving time, so it is wound back to 0 before
        // the next splash starts.
        m_clock.advanceTo(0ms);
        start(c.restore);
        // Halfway through the restore nothing may change, and one millisecond before the leaving
        // time the splash must still show.
        m_clock.advanceTo(c.restore / 2);
        m_clock.advanceTo(c.leaves - 1ms);
        EXPECT_EQ(router.location(), QStringLiteral("/"));
        m_clock.advanceTo(c.leaves);
        EXPECT_EQ(router.location(), QStringLiteral("/home"));
        EXPECT_FALSE(router.canPop());  // the splash is never returned to
        EXPECT_EQ(qm::test::emails(graph().read(qm::app::accountsProvider)),
                  QStringList{QStringLiteral("ana@example.org")});
    }
}

TEST_F(SplashTest, WithoutReadableAccountsTheSignInScreenFollows) {
    struct Case {
        const char *name;
        std::optional<QString> stored;
    };
    // Each stored state must lead to /login once 1400 ms have passed; a value written by one case
    // stays in m_store for the next.
    const Case cases[] = {
        {"nothing stored", std::nullopt},
        {"an empty list", QStringLiteral("[]")},
        {"text that is no account list", QStringLiteral("{\"email\": oops")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            m_store->setString(qm::data::storage::AccountRepository::key, *c.stored);
        m_clock.advanceTo(0ms);
        start(200ms);
        m_clock.advanceTo(1400ms);
        EXPECT_EQ(router.location(), QStringLiteral("/login"));
    }
}

TEST_F(SplashTest, FailedRestoreOffersToTryAgainInsteadOfStayingForever) {
    storeAccount();
    const int failures = 1;
    SplashScreen *splash = start(100ms, &failures);
    // At 100 ms the first restore throws; at 1400 ms the splash is still on "/" and reports
    // failure instead of leaving.
    m_clock.advanceTo(1400ms);
    EXPECT_EQ(router.location(), QStringLiteral("/"));
    ASSERT_TRUE(splash->failed());

    splash->findChild<QPushButton *>(QStringLiteral("SplashRetry"))->click();
    EXPECT_FALSE(splash->failed());
    // The retry's restore starts at 1400 ms with the same 100 ms delay, so it ends at 1500 ms,
    // when the splash goes home.
    m_clock.advanceTo(1500ms);
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    EXPECT_EQ(m_restores, 2);
}

TEST_F(SplashTest, ClosedBeforeTheEndNavigatesNowhere) {
    storeAccount();
    start(200ms);
    router.go(QStringLiteral("/login"));
    // Runs only the pending deferred deletions, so objects scheduled for deletion when the router
    // left "/" are gone before the clock wakes the sleeps.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_clock.advanceTo(1400ms);
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
}

TEST(SplashAnimation, MarkOvershootsThenSettlesAndTextsWaitForTheirInterval) {
    qreal peak = 0;
    milliseconds peakAt{0};
    // Sampled every 10 ms over 0–770 ms; the peak must lie above 1.0 and below 1.15 and fall after
    // 385 ms, the middle of that span, while 770 ms and later hold exactly 1.0.
    for (milliseconds t{0}; t <= 770ms; t += 10ms) {
        const qreal scale = SplashScreen::markScale(t);
        if (scale > peak) {
            peak = scale;
            peakAt = t;
        }
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.15);
    EXPECT_LT(peakAt, 770ms);
    EXPECT_GT(peakAt, 385ms);
    EXPECT_EQ(SplashScreen::markScale(0ms), 0.0);
    EXPECT_EQ(SplashScreen::markScale(770ms), 1.0);
    EXPECT_EQ(SplashScreen::markScale(1400ms), 1.0);

    // Text stays fully transparent through 490 ms, has begun by 500 ms and reaches 1.0 at 1190 ms,
    // a 700 ms interval whose middle is 840 ms.
    EXPECT_EQ(SplashScreen::textOpacity(0ms), 0.0);
    EXPECT_EQ(SplashScreen::textOpacity(490ms), 0.0);
    EXPECT_GT(SplashScreen::textOpacity(500ms), 0.0);
    EXPECT_LT(SplashScreen::textOpacity(1180ms), 1.0);
    EXPECT_EQ(SplashScreen::textOpacity(1190ms), 1.0);
    // Ease-out: more than half visible at the middle of the interval.
    EXPECT_GT(SplashScreen::textOpacity(840ms), 0.5);
}

}  // namespace

#include "splash_test.moc"
