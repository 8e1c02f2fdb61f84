/*
 * Registers a callback on the OAuth token provider that runs when an account must sign in again.
 * The callback shows a ten-second notice in the current interface language, and the notice's
 * action pushes the add-account route on the root router if one is current.
 */
#include "ui/login/sign_in_again.h"

#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "ui/widgets/router.h"

#include <chrono>

namespace qm::ui {

void askToSignInAgain(graph::Graph &graph) {
    // The callback captures the graph by reference, so the graph must outlive the provider that
    // keeps it; the callback ignores its text argument.
    graph.read(app::oauthTokensProvider)->setSignInNeeded([&graph](const QString &) {
        const auto &texts = app::uiTexts(graph);
        app::Notice notice;
        notice.text = texts.signInAgainNeeded();
        notice.duration = std::chrono::seconds{10};
        notice.action = app::NoticeAction{texts.signIn(), [] {
                                              if (Router *router = rootNavigatorKey().current()) {
                                                  router->push(QStringLiteral("/add-account"));
                                              }
                                          }};
        app::showNotice(notice);
    });
}

}  // namespace qm::ui
