// Named pipes, through Qt's QLocalServer and QLocalSocket.
#include "app/process/local_stream.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace pathwick {

// The socket buffers bytes both ways, so the stream keeps no queue or flags of its own.
struct LocalStream::Ends {
    QLocalSocket* socket = nullptr;  // a child of the stream
};

LocalStream::LocalStream(std::unique_ptr<Ends> ends, QObject* parent)
    : QObject(parent), ends_(std::move(ends)) {
    // A socket from next_connection arrives as the QLocalServer's child; taking it over ties its
    // life to this stream instead.
    ends_->socket->setParent(this);
    connect(ends_->socket, &QLocalSocket::readyRead, this, &LocalStream::readable);
    connect(ends_->socket, &QLocalSocket::disconnected, this, &LocalStream::closed);
}

LocalStream::~LocalStream() = default;

std::unique_ptr<LocalStream> LocalStream::connect_to(const QString& name, int timeout_ms) {
    auto ends = std::make_unique<Ends>();
    ends->socket = new QLocalSocket;
    // Wrapped before connecting, so the early return below frees the socket along with the stream.
    std::unique_ptr<LocalStream> stream(new LocalStream(std::move(ends), nullptr));
    stream->ends_->socket->connectToServer(name);
    if (!stream->ends_->socket->waitForConnected(timeout_ms)) return nullptr;
    return stream;
}

bool LocalStream::is_open() const {
    return ends_->socket->state() == QLocalSocket::ConnectedState;
}

void LocalStream::write(QByteArrayView bytes) {
    // After close_when_written the socket may still be sending in its closing state, which does
    // not count as open: bytes offered then are dropped.
    if (!is_open()) return;
    ends_->socket->write(bytes.data(), bytes.size());
    // Starts sending now, since a command's side has no event loop to do it later.
    ends_->socket->flush();
}

bool LocalStream::wait_until_written(int timeout_ms) {
    // One deadline spans all rounds: of 1000 ms, a first wait of 300 leaves 700 for the next.
    const QDeadlineTimer deadline(timeout_ms);
    while (ends_->socket->bytesToWrite() > 0) {
        if (!ends_->socket->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return is_open();
}

bool LocalStream::wait_for_more(int timeout_ms) {
    return ends_->socket->waitForReadyRead(timeout_ms);
}

qint64 LocalStream::bytes_available() const {
    return ends_->socket->bytesAvailable();
}

bool LocalStream::can_read_line() const {
    return ends_->socket->canReadLine();
}

QByteArray LocalStream::read_line() {
    return ends_->socket->readLine();
}

QByteArray LocalStream::read_all() {
    return ends_->socket->readAll();
}

void LocalStream::close_when_written() {
    // Bytes still buffered go out first; `closed` follows from the socket's `disconnected`.
    ends_->socket->disconnectFromServer();
}

void LocalStream::abort() {
    ends_->socket->abort();
}

struct LocalStreamServer::Ends {
    QLocalServer* server = nullptr;  // a child of the server
};

LocalStreamServer::LocalStreamServer(QObject* parent)
    : QObject(parent), ends_(std::make_unique<Ends>()) {
    ends_->server = new QLocalServer(this);
    // The pipe's access list names this user only.
    ends_->server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(ends_->server, &QLocalServer::newConnection, this,
            &LocalStreamServer::connections_waiting);
}

LocalStreamServer::~LocalStreamServer() {
    // The QLocalServer is a child, deleted later by the QObject destructor, so the pointer is
    // still valid here.
    ends_->server->close();
}

bool LocalStreamServer::listen(const QString& name) {
    return ends_->server->listen(name);
}

bool LocalStreamServer::is_listening() const {
    return ends_->server->isListening();
}

void LocalStreamServer::close() {
    ends_->server->close();
}

LocalStream* LocalStreamServer::next_connection() {
    QLocalSocket* socket = ends_->server->nextPendingConnection();
    if (!socket) return nullptr;
    auto ends = std::make_unique<LocalStream::Ends>();
    ends->socket = socket;
    // The server owns the stream as its parent, so a stream not deleted earlier ends with the
    // server.
    return new LocalStream(std::move(ends), this);
}

void LocalStreamServer::remove_stale(const QString& name) {
    // Qt does nothing here on Windows: a pipe's name goes when its last handle closes.
    QLocalServer::removeServer(name);
}

}  // namespace pathwick
