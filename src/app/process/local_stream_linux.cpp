// Unix domain stream sockets, non-blocking, each watched by a QSocketNotifier
// while the event loop runs; the few waits of a command's side are poll().
#include "app/process/local_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace pathwick {
namespace {

constexpr std::size_t kReadPart = 64 * 1024;
// What a watched stream reads at one turn of the event loop: a long request
// comes over many turns, and the window answers meanwhile.
constexpr qint64 kMostReadAtOnce = 1 << 20;
// Connections a server keeps queued before it has taken them.
constexpr int kBacklog = 50;
// With no file descriptor left, the server waits this long before it takes
// connections again; they wait in its queue meanwhile.
constexpr int kNoDescriptorPauseMs = 100;
// How often a command tries again while the server's queue is full.
constexpr int kFullQueueRetryMs = 10;

std::optional<sockaddr_un> address_of(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

int remaining_ms(const QDeadlineTimer& deadline) {
    if (deadline.isForever()) return -1;
    return static_cast<int>(deadline.remainingTime());
}

// True once `fd` is ready for `events` (or has failed: the next call on it
// says so) before `deadline`.
bool ready_for(int fd, short events, const QDeadlineTimer& deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Gives the file at `from` the name `to` as well, unless something is there.
bool put_in_place(const QByteArray& from, const QByteArray& to) {
    if (::link(from.constData(), to.constData()) == 0) return true;
    if (errno == EEXIST) return false;
    // A file system without hard links: the caller holds the name's lock.
    struct stat there {};
    return ::lstat(to.constData(), &there) != 0 && errno == ENOENT &&
           ::rename(from.constData(), to.constData()) == 0;
}

void close_descriptor(int fd) {
    // Linux frees the descriptor even when close is interrupted: never again.
    ::close(fd);
}

}  // namespace

struct LocalStream::Ends {
    int fd = -1;
    QByteArray received;
    QByteArray queued;
    qsizetype queued_sent = 0;  // of `queued`, what has gone already
    bool close_once_sent = false;
    bool watched = false;
    QSocketNotifier* reading = nullptr;
    QSocketNotifier* writing = nullptr;

    // Sends what the other end takes now; false when the stream broke.
    bool send_queued() {
        while (queued_sent < queued.size()) {
            const ssize_t sent =
                ::send(fd, queued.constData() + queued_sent,
                       static_cast<std::size_t>(queued.size() - queued_sent), MSG_NOSIGNAL);
            if (sent >= 0) {
                queued_sent += sent;
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return false;
        }
        if (queued_sent == queued.size()) {
            queued.clear();
            queued_sent = 0;
        }
        if (writing) writing->setEnabled(!queued.isEmpty());
        return true;
    }

    struct Received {
        bool some = false;
        bool ended = false;  // the other end closed, or the stream broke
    };
    // Takes what has come, up to `most` bytes.
    Received receive(qint64 most) {
        Received result;
        char part[kReadPart];
        qint64 taken = 0;
        while (taken < most) {
            const ssize_t got = ::recv(fd, part, sizeof part, 0);
            if (got > 0) {
                received.append(part, got);
                taken += got;
                result.some = true;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            result.ended = true;
            break;
        }
        return result;
    }
};

LocalStream::LocalStream(std::unique_ptr<Ends> ends, QObject* parent)
    : QObject(parent), ends_(std::move(ends)) {
    if (!ends_->watched) return;
    ends_->reading = new QSocketNotifier(ends_->fd, QSocketNotifier::Read, this);
    ends_->writing = new QSocketNotifier(ends_->fd, QSocketNotifier::Write, this);
    ends_->writing->setEnabled(false);
    connect(ends_->reading, &QSocketNotifier::activated, this, [this] {
        const QPointer<LocalStream> alive(this);
        const Ends::Received got = ends_->receive(kMostReadAtOnce);
        if (got.some) emit readable();
        if (alive && got.ended && ends_->fd >= 0) abort();
    });
    connect(ends_->writing, &QSocketNotifier::activated, this, [this] {
        if (!ends_->send_queued()) {
            abort();
        } else if (ends_->queued.isEmpty() && ends_->close_once_sent) {
            abort();
        }
    });
}

LocalStream::~LocalStream() {
    if (ends_->fd < 0) return;
    if (ends_->reading) ends_->reading->setEnabled(false);
    if (ends_->writing) ends_->writing->setEnabled(false);
    close_descriptor(ends_->fd);
}

std::unique_ptr<LocalStream> LocalStream::connect_to(const QString& name, int timeout_ms) {
    const std::optional<sockaddr_un> address = address_of(QFile::encodeName(name));
    if (!address) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    const QDeadlineTimer deadline(timeout_ms);
    while (true) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof error;
            if (ready_for(fd, POLLOUT, deadline) &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                break;
            }
            close_descriptor(fd);
            return nullptr;
        }
        // The server's queue is full: it takes connections again soon.
        if (errno == EAGAIN && !deadline.hasExpired()) {
            ::poll(nullptr, 0, std::min(kFullQueueRetryMs, remaining_ms(deadline)));
            continue;
        }
        close_descriptor(fd);
        return nullptr;
    }
    auto ends = std::make_unique<Ends>();
    ends->fd = fd;
    return std::unique_ptr<LocalStream>(new LocalStream(std::move(ends), nullptr));
}

bool LocalStream::is_open() const {
    return ends_->fd >= 0;
}

void LocalStream::write(QByteArrayView bytes) {
    if (ends_->fd < 0 || ends_->close_once_sent) return;
    ends_->queued.append(bytes.data(), bytes.size());
    if (!ends_->send_queued()) abort();
}

bool LocalStream::wait_until_written(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (ends_->fd >= 0 && !ends_->queued.isEmpty()) {
        if (!ready_for(ends_->fd, POLLOUT, deadline)) return false;
        if (!ends_->send_queued()) abort();
    }
    return ends_->fd >= 0;
}

bool LocalStream::wait_for_more(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (ends_->fd >= 0) {
        const Ends::Received got = ends_->receive(std::numeric_limits<qint64>::max());
        if (got.ended) abort();
        if (got.some) return true;
        if (got.ended || !ready_for(ends_->fd, POLLIN, deadline)) return false;
    }
    return false;
}

qint64 LocalStream::bytes_available() const {
    return ends_->received.size();
}

bool LocalStream::can_read_line() const {
    return ends_->received.contains('\n');
}

QByteArray LocalStream::read_line() {
    const qsizetype end = ends_->received.indexOf('\n');
    if (end < 0) return read_all();
    QByteArray line = ends_->received.left(end + 1);
    ends_->received.remove(0, end + 1);
    return line;
}

QByteArray LocalStream::read_all() {
    return std::exchange(ends_->received, {});
}

void LocalStream::close_when_written() {
    if (ends_->fd < 0) return;
    ends_->close_once_sent = true;
    if (ends_->queued.isEmpty()) abort();
}

void LocalStream::abort() {
    if (ends_->fd < 0) return;
    if (ends_->reading) ends_->reading->setEnabled(false);
    if (ends_->writing) ends_->writing->setEnabled(false);
    close_descriptor(ends_->fd);
    ends_->fd = -1;
    ends_->queued.clear();
    ends_->queued_sent = 0;
    emit closed();
}

struct LocalStreamServer::Ends {
    int fd = -1;
    QByteArray path;
    // The socket file as made, so that close removes only that one.
    dev_t device = 0;
    ino_t inode = 0;
    QSocketNotifier* waiting = nullptr;
};

LocalStreamServer::LocalStreamServer(QObject* parent)
    : QObject(parent), ends_(std::make_unique<Ends>()) {}

LocalStreamServer::~LocalStreamServer() {
    close();
}

bool LocalStreamServer::listen(const QString& name) {
    if (ends_->fd >= 0) return false;
    const QByteArray path = QFile::encodeName(name);
    // Made under a name of its own, given only the user's permissions, then
    // linked in: the socket is never at `name` with permissions that other
    // users could open, and a socket there already is never replaced.
    const QByteArray making = path + '~';
    const std::optional<sockaddr_un> address = address_of(making);
    if (!address || path.contains('\0')) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::unlink(making.constData());
    struct stat made {};
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::chmod(making.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, kBacklog) == 0 &&
        ::lstat(making.constData(), &made) == 0 && put_in_place(making, path);
    ::unlink(making.constData());
    if (!bound) {
        close_descriptor(fd);
        return false;
    }
    ends_->fd = fd;
    ends_->path = path;
    ends_->device = made.st_dev;
    ends_->inode = made.st_ino;
    ends_->waiting = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(ends_->waiting, &QSocketNotifier::activated, this,
            [this] { emit connections_waiting(); });
    return true;
}

bool LocalStreamServer::is_listening() const {
    return ends_->fd >= 0;
}

void LocalStreamServer::close() {
    if (ends_->fd < 0) return;
    ends_->waiting->setEnabled(false);
    ends_->waiting->deleteLater();
    ends_->waiting = nullptr;
    close_descriptor(ends_->fd);
    ends_->fd = -1;
    struct stat there {};
    if (::lstat(ends_->path.constData(), &there) == 0 && there.st_dev == ends_->device &&
        there.st_ino == ends_->inode) {
        ::unlink(ends_->path.constData());
    }
}

LocalStream* LocalStreamServer::next_connection() {
    while (ends_->fd >= 0) {
        const int fd = ::accept4(ends_->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto ends = std::make_unique<LocalStream::Ends>();
            ends->fd = fd;
            ends->watched = true;
            return new LocalStream(std::move(ends), this);
        }
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EAGAIN:
                return nullptr;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM: {
                // The connections stay queued; taking them again at once
                // would only fail again.
                ends_->waiting->setEnabled(false);
                QTimer::singleShot(kNoDescriptorPauseMs, ends_->waiting,
                                   [waiting = ends_->waiting] { waiting->setEnabled(true); });
                return nullptr;
            }
            default:
                close();
                return nullptr;
        }
    }
    return nullptr;
}

void LocalStreamServer::remove_stale(const QString& name) {
    ::unlink(QFile::encodeName(name).constData());
}

}  // namespace pathwick
