#include "app/control_channel.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <optional>

#include "ui/event_guard.h"

namespace pathwick {
namespace {

constexpr int kConnectTimeoutMs = 300;
// Bigger than any command line; a client that sends more is not one of ours.
constexpr qint64 kLongestCommand = 64;

const QByteArray kAcknowledgement = "ok\n";

QByteArray command_line_of(ControlCommand command) {
    return command == ControlCommand::toggle ? "toggle\n" : "show\n";
}

std::optional<ControlCommand> command_of(const QByteArray& line) {
    if (line == "toggle\n") return ControlCommand::toggle;
    if (line == "show\n") return ControlCommand::show;
    return std::nullopt;
}

bool someone_listens(const QString& socket_path) {
    QLocalSocket probe;
    probe.connectToServer(socket_path);
    const bool connected = probe.waitForConnected(kConnectTimeoutMs);
    probe.abort();
    return connected;
}

}  // namespace

QString control_socket_path() {
    const QString runtime_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime_dir.isEmpty() && QDir(runtime_dir).exists()) {
        return QDir(runtime_dir).filePath("pathwick-control");
    }
#ifdef _WIN32
    // Windows' temporary folder is the user's own, and the pipe's name holds its path.
    return QDir(QDir::tempPath()).filePath("pathwick-control");
#else
    return QDir(QDir::tempPath()).filePath(QString("pathwick-%1-control").arg(getuid()));
#endif
}

Delivery send_to_running_copy(const QString& socket_path, ControlCommand command) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return Delivery::no_copy;
    // The copy reads the command from its main loop; one still starting up
    // answers once it is through, and the command waits in the socket until
    // then. Waiting for the answer makes the command's effect visible when
    // this returns, and tells a copy that hangs from one that works.
    const QDeadlineTimer deadline(kAcknowledgementSeconds * 1000);
    socket.write(command_line_of(command));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return Delivery::no_answer;
    }
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return Delivery::no_answer;
        }
        reply += socket.readAll();
    }
    return reply == kAcknowledgement ? Delivery::delivered : Delivery::no_answer;
}

namespace {

std::unique_ptr<QLockFile> channel_lock(const QString& socket_path) {
    auto lock = std::make_unique<QLockFile>(socket_path + ".lock");
    // A copy may run for months: only a lock whose process has ended is stale.
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

bool channel_is_held(const QString& socket_path) {
    const std::unique_ptr<QLockFile> lock = channel_lock(socket_path);
    if (lock->tryLock(0)) return false;
    return lock->error() == QLockFile::LockFailedError;
}

ControlServer::ControlServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this,
            guarded("control connection", [this] { accept_connections(); }));
}

ControlServer::~ControlServer() = default;

bool ControlServer::listen(const QString& socket_path) {
    // Two copies starting at once must not both decide that the socket is stale.
    std::unique_ptr<QLockFile> lock = channel_lock(socket_path);
    if (!lock->tryLock(kConnectTimeoutMs * 2)) return false;
    if (someone_listens(socket_path)) return false;
    // Whatever is left at the path belongs to a copy that has ended.
    QLocalServer::removeServer(socket_path);
    if (!server_->listen(socket_path)) return false;
    lock_ = std::move(lock);
    return true;
}

void ControlServer::accept_connections() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this,
                guarded("control command", [this, connection] { read_command(connection); }));
        if (connection->bytesAvailable() > 0) read_command(connection);
    }
}

void ControlServer::read_command(QLocalSocket* connection) {
    if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > kLongestCommand) connection->abort();
        return;
    }
    const auto command = command_of(connection->readLine(kLongestCommand));
    if (!command) {
        connection->abort();
        return;
    }
    connection->write(kAcknowledgement);
    connection->flush();
    emit command_received(*command);
}

}  // namespace pathwick
