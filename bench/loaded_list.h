#pragma once

// A message list that holds a loaded state from the start, so benchmarks run without a server.

#include "app/inbox/message_list_controller.h"

namespace qm::bench {

class LoadedList : public app::MessageListController {
public:
    explicit LoadedList(app::MessageListState state) : m_state(std::move(state)) {}
    QCoro::Task<app::MessageListState> build(graph::Ref) override { co_return m_state; }

private:
    app::MessageListState m_state;
};

}  // namespace qm::bench
