#pragma once

#include <QAbstractSocket>
#include <QVariant>

#include <chrono>

namespace qm::data::mail {

// TCP keep-alive probes on a connected mail socket, so that a link that died without a word (a laptop that
// slept, a router that forgot the connection) fails the socket within about a minute instead of never:
// the first probe after `idle` without traffic, then one every `interval`, `count` unanswered ones end it.
struct KeepAlive {
    std::chrono::seconds idle{20};
    std::chrono::seconds interval{10};
    int count = 3;
};

// Best effort: where the system lacks a setting, the socket keeps the system's own.
void enableKeepAlive(QAbstractSocket &socket, KeepAlive settings = {});

}  // namespace qm::data::mail
