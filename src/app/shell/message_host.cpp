#include "app/shell/message_host.h"

namespace qm::app {

MessengerKey &messengerKey() {
    static MessengerKey key;
    return key;
}

bool showNotice(const Notice &notice) {
    MessageHost *host = messengerKey().current();
    if (host == nullptr)
        return false;
    host->show(notice);
    return true;
}

}  // namespace qm::app
