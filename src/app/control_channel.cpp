#include "app/control_channel.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <optional>

#include "ui/event_guard.h"

namespace pathwick {
namespace {

// Together well inside the second that a desktop shortcut's command may take.
constexpr int kConnectTimeoutMs = 300;
constexpr int kReplyTimeoutMs = 500;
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

bool send_to_running_copy(const QString& socket_path, ControlCommand command) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(command_line_of(command));
    if (!socket.waitForBytesWritten(kReplyTimeoutMs)) return false;
    // The copy reads it from its main loop; one still starting up answers once
    // it is through, and the command waits in the socket until then. Waiting
    // for the answer makes the command's effect visible when this returns.
    QByteArray reply;
    while (reply.size() < kAcknowledgement.size() && socket.waitForReadyRead(kReplyTimeoutMs)) {
        reply += socket.readAll();
    }
    return true;
}

ControlServer::ControlServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this,
            guarded("control connection", [this] { accept_connections(); }));
}

bool ControlServer::listen(const QString& socket_path) {
    // Two copies starting at once must not both decide that the socket is stale.
    QLockFile lock(socket_path + ".lock");
    if (!lock.tryLock(kConnectTimeoutMs * 2)) return false;
    if (someone_listens(socket_path)) return false;
    // Whatever is left at the path belongs to a copy that has ended.
    QLocalServer::removeServer(socket_path);
    return server_->listen(socket_path);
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
