/*
 * Turns TCP keep-alive on for a socket. On Unix systems that define the three tuning options, it
 * also sets the probe timings from KeepAlive; elsewhere only the on/off option is set.
 */
#include "data/mail/socket_keep_alive.h"

#if defined(Q_OS_UNIX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace qm::data::mail {

void enableKeepAlive(QAbstractSocket &socket, KeepAlive settings) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, QVariant(1));
#if defined(Q_OS_UNIX) && defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const qintptr descriptor = socket.socketDescriptor();
    // A socket without a descriptor keeps just the generic option.
    if (descriptor < 0) {
        return;
    }
    // Whole seconds, which these options take. A setsockopt that fails leaves the system's value
    // in place.
    const int idle = int(settings.idle.count());
    const int interval = int(settings.interval.count());
    const int count = settings.count;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#else
    Q_UNUSED(settings);
#endif
}

}  // namespace qm::data::mail
