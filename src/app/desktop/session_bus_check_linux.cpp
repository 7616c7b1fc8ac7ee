/*
 * Speaks the opening of D-Bus authentication to the session bus over a socket of its own, before
 * any bus library is involved. The address from the environment becomes a socket address in
 * unix_address, and answers() connects to it, sends the greeting and waits for bytes. One deadline
 * covers both waits, so the caller is held for about `wait_ms` in total. A refused connection
 * counts as answered; silence after a connection does not.
 */
#include "app/desktop/session_bus_check.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace pathwick {
namespace {

// The first unix:path= or unix:abstract= address of the list; nothing for
// any other kind (the bus library knows those better).
std::optional<sockaddr_un> unix_address(const QByteArray& addresses, socklen_t& length) {
    for (const QByteArray& address : addresses.split(';')) {
        if (!address.startsWith("unix:")) continue;
        for (const QByteArray& pair : address.mid(5).split(',')) {
            const bool path = pair.startsWith("path=");
            const bool abstract = pair.startsWith("abstract=");
            if (!path && !abstract) continue;
            const QByteArray name =
                QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            sockaddr_un socket_address{};
            socket_address.sun_family = AF_UNIX;
            const std::size_t offset = abstract ? 1 : 0;  // abstract names start with NUL
            // The `>=` keeps a byte free for a path's closing NUL. A name that is too long ends
            // the whole search: later addresses in the list are not tried.
            if (name.size() + offset >= sizeof socket_address.sun_path) return std::nullopt;
            std::memcpy(socket_address.sun_path + offset, name.constData(),
                        static_cast<std::size_t>(name.size()));
            // An abstract name is delimited by this length alone, so a counted trailing NUL would
            // name another socket. With sun_path at offset 2, the path /run/user/1000/bus gives 2
            // + 18 + 1 = 21.
            length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                       static_cast<std::size_t>(name.size()) + (abstract ? 0 : 1));
            return socket_address;
        }
    }
    return std::nullopt;
}

bool wait_for(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd wanted{fd, events, 0};
    for (;;) {
        // Worked out again after each interrupted poll, so signals cannot stretch the wait. The
        // clamp matters because poll takes a negative timeout as endless.
        const int left = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&wanted, 1, left);
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The start of the bus's own handshake: a NUL byte, then AUTH EXTERNAL with
// our uid; any bus answers it with OK or REJECTED at once.
bool answers(const sockaddr_un& address, socklen_t length, int wait_ms) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;  // not ours to judge
    const QDeadlineTimer deadline(wait_ms);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
        (errno == EINPROGRESS && wait_for(fd, POLLOUT, deadline))) {
        char uid[16];
        std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(::getuid()));
        // The explicit 15 counts the leading NUL; without it the literal would end there and give
        // an empty array.
        QByteArray hello("\0AUTH EXTERNAL ", 15);
        // The uid goes as the hex of its decimal digits: 1000 is sent as 31303030.
        hello += QByteArray(uid).toHex() + "\r\n";
        if (::send(fd, hello.constData(), static_cast<std::size_t>(hello.size()), MSG_NOSIGNAL) ==
                hello.size() &&
            wait_for(fd, POLLIN, deadline)) {
            char reply[64];
            const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
            // Any bytes will do, OK or REJECTED; a connection closed without a reply gives 0 and
            // is no answer.
            answered = got > 0;
        }
    } else {
        answered = true;  // no bus there at all: Qt finds that at once
    }
    ::close(fd);
    return answered;
}

}  // namespace

std::optional<std::string> unanswering_session_bus(int wait_ms) {
    const QByteArray addresses = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (addresses.isEmpty() || addresses.startsWith("disabled:")) return std::nullopt;
    socklen_t length = 0;
    const std::optional<sockaddr_un> address = unix_address(addresses, length);
    if (!address || answers(*address, length, wait_ms)) return std::nullopt;
    return "The session bus does not answer (" + addresses.toStdString() +
           "): pathwick runs without it, so no StatusNotifier tray, desktop portal or screen "
           "reader can reach it.";
}

}  // namespace pathwick
