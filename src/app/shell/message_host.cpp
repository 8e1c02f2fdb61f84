/*
 * Sends notices to whichever message host is installed in the process-wide key. With no host
 * installed, showing yields none and hiding does nothing.
 */
#include "app/shell/message_host.h"

namespace qm::app {

NoticeId NoticeId::next() {
    static quint64 last = 0;
    // Pre-increment, so the first identity is 1 and 0 never names a showing.
    return NoticeId{++last};
}

MessengerKey &messengerKey() {
    static MessengerKey key;
    return key;
}

std::optional<NoticeId> showNotice(const Notice &notice) {
    MessageHost *host = messengerKey().current();
    if (host == nullptr)
        return std::nullopt;
    return host->show(notice);
}

void hideNotice(NoticeId id) {
    if (MessageHost *host = messengerKey().current())
        host->hide(id);
}

}  // namespace qm::app
