#pragma once

// The login screens on a router as the application routes them, with an empty stand-in for the mail window.

#include "core/graph/graph.h"
#include "ui/login/login_screen.h"
#include "ui/widgets/router.h"

#include <memory>

namespace qm::test {

inline std::unique_ptr<ui::Router> loginRouter(graph::Graph &graph) {
    auto router = std::make_unique<ui::Router>();
    router->resize(900, 800);
    router->addRoute(QStringLiteral("/login"),
                     [&graph](ui::Router &r) { return new ui::LoginScreen(graph, r, ui::LoginMode::firstSignIn); });
    router->addRoute(QStringLiteral("/add-account"),
                     [&graph](ui::Router &r) { return new ui::LoginScreen(graph, r, ui::LoginMode::addAccount); });
    router->addRoute(QStringLiteral("/home"), [](ui::Router &) { return new QWidget; });
    return router;
}

}  // namespace qm::test
