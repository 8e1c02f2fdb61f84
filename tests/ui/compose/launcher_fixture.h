#pragma once

// The launcher in a window of its own: a router as the root navigator with a home page, a notice bar as the
// message host, and the launcher installed as the composer.

#include "app/compose/composer_launcher.h"
#include "app/shell/message_host.h"
#include "compose_fixture.h"
#include "core/async/spawn.h"
#include "support/open_composer.h"
#include "ui/compose/compose_launcher.h"
#include "ui/widgets/notice_bar.h"
#include "ui/widgets/router.h"

#include <QPushButton>

namespace qm::test {

class LauncherTest : public ComposeTest {
protected:
    // Call from SetUp once the graph is made.
    void showWindow(QSize size) {
        m_router = std::make_unique<ui::Router>();
        m_router->addRoute(QStringLiteral("/home"), [](ui::Router &) { return new QWidget; });
        m_router->go(QStringLiteral("/home"));
        m_router->resize(size);
        m_router->show();
        m_notices = new ui::NoticeBar(m_router.get());
        app::messengerKey().install(m_notices);
        ui::rootNavigatorKey().install(m_router.get());
        app::composerKey().install(&m_launcher);
    }

    void TearDown() override {
        app::composerKey().uninstall(&m_launcher);
        app::messengerKey().uninstall(m_notices);
        ui::rootNavigatorKey().uninstall(m_router.get());
        m_router.reset();
        ComposeTest::TearDown();
    }

    // Opens the composer as the rest of the client does; `done` is set when the launcher's call completes.
    void compose(domain::ComposeDraft draft, std::shared_ptr<bool> done = std::make_shared<bool>(false)) {
        auto call = [](graph::Graph *graph, domain::ComposeDraft d, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            auto opening = app::openComposer(*graph, std::move(d));
            co_await std::move(opening);
            *flag = true;
        };
        core::spawn(call(&graph(), std::move(draft), std::move(done)), QStringLiteral("Test"),
                    QStringLiteral("compose"));
    }

    // The composer on screen, once it is there; null after `limit`.
    ui::ComposeScreen *composer(std::chrono::milliseconds limit = std::chrono::seconds{5}) {
        ui::ComposeScreen *found = nullptr;
        waitUntil([&] { return (found = openComposerIn(*m_router)) != nullptr; }, limit);
        if (found) {
            // As a user at the keyboard would have it: the composer's window active, its first field focused.
            QApplication::setActiveWindow(found->window());
            waitUntil([&] { return found->isAncestorOf(QApplication::focusWidget()); }, std::chrono::seconds{2});
        }
        return found;
    }

    QString notice() const { return m_notices->text(); }
    void pressNoticeAction() { m_notices->actionButton()->click(); }

    ui::ComposeLauncher m_launcher;
    std::unique_ptr<ui::Router> m_router;
    ui::NoticeBar *m_notices = nullptr;
};

}  // namespace qm::test
