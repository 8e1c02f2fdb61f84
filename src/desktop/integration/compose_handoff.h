#pragma once

#include "core/graph/graph.h"
#include "domain/models/compose_draft.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <functional>

namespace qm::desktop {

// Opens the composer for messages asked for from outside its own buttons: mailto links clicked in a mail and
// mailto links on the command line of this start or of a later one. The window comes forward at once; the
// composer opens as soon as the mail window shows, so with no account signed in it waits for the sign-in.
// Made, it is the handler of app::composeRequestKey() until it goes.
class ComposeHandoff : public QObject {
    Q_OBJECT
public:
    ComposeHandoff(graph::Graph &graph, std::function<void()> bringForward, QObject *parent = nullptr);
    ~ComposeHandoff() override;

    // Every mailto link among the arguments asks for a composer; other arguments are not looked at.
    void takeArguments(const QStringList &arguments);
    void request(domain::ComposeDraft draft);

    // Drafts waiting for the mail window.
    qsizetype pending() const { return m_pending.size(); }

    // The route of the mail window, where a composer may open.
    static constexpr auto mailRoute = "/home";

private:
    void deliver();

    graph::Graph &m_graph;
    std::function<void()> m_bringForward;
    QList<domain::ComposeDraft> m_pending;
    QMetaObject::Connection m_waiting;
};

}  // namespace qm::desktop
