#include "app/control_channel.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "app/private_runtime_folder.h"
#include "base/event_guard.h"
#include "ui/path_text.h"

namespace pathwick {
namespace {

constexpr int kConnectTimeoutMs = 300;
// A command comes at once; a connection that says nothing for this long is closed.
constexpr int kIdleConnectionMs = 2000;
// More than any number of commands typed at once.
constexpr int kMostConnections = 16;
// Bigger than any command line (--note's paths included); a client that
// sends more is not one of ours.
constexpr qint64 kLongestCommand = 1 << 20;

const QByteArray kAcknowledgement = "ok\n";

// A path as the file system names it (bytes on Linux, from and to path
// text; UTF-8 on Windows), in base64 so that no byte of it can end or split the line.
QByteArray path_word(const QString& path) {
#ifdef _WIN32
    return path.toUtf8().toBase64();
#else
    return QByteArray::fromStdString(path_bytes(path)).toBase64();
#endif
}

QString path_of_word(const QByteArray& word) {
#ifdef _WIN32
    return QString::fromUtf8(QByteArray::fromBase64(word));
#else
    const QByteArray bytes = QByteArray::fromBase64(word);
    return path_text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

QByteArray command_line_of(const ControlRequest& request) {
    switch (request.command) {
        case ControlCommand::toggle:
            return "toggle\n";
        case ControlCommand::show:
            return "show\n";
        case ControlCommand::quit:
            return "quit\n";
        case ControlCommand::note:
            break;
    }
    QByteArray line = "note";
    for (const QString& path : request.paths) line += ' ' + path_word(path);
    return line + '\n';
}

std::optional<ControlRequest> request_of(const QByteArray& line) {
    if (line == "toggle\n") return ControlRequest{ControlCommand::toggle, {}};
    if (line == "show\n") return ControlRequest{ControlCommand::show, {}};
    if (line == "quit\n") return ControlRequest{ControlCommand::quit, {}};
    if (!line.startsWith("note ") || !line.endsWith('\n')) return std::nullopt;
    ControlRequest request{ControlCommand::note, {}};
    for (const QByteArray& word : line.chopped(1).mid(5).split(' ')) {
        if (word.isEmpty()) return std::nullopt;
        request.paths << path_of_word(word);
    }
    return request;
}

bool someone_listens(const QString& socket_path) {
    QLocalSocket probe;
    probe.connectToServer(socket_path);
    const bool connected = probe.waitForConnected(kConnectTimeoutMs);
    probe.abort();
    return connected;
}

}  // namespace

ControlLocation control_location() {
    const RuntimeFolder folder = private_runtime_folder();
    if (folder.path.empty()) {
        return {{},
                QString::fromStdString("pathwick: " + folder.problem +
                                       "; --toggle and --show cannot reach pathwick")};
    }
    const std::string socket = folder.path + "/pathwick-control";
    for (const std::string& entry : {socket, socket + ".lock"}) {
        if (const std::string whose = not_owned_by_user(entry); !whose.empty()) {
            return {{},
                    QString::fromStdString("pathwick: " + whose +
                                           "; --toggle and --show cannot reach pathwick")};
        }
    }
#ifdef _WIN32
    return {QString::fromStdString(socket), {}};  // UTF-8 there
#else
    return {QFile::decodeName(QByteArray::fromStdString(socket)), {}};
#endif
}

Delivery send_to_running_copy(const QString& socket_path, const ControlRequest& request) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return Delivery::no_copy;
    // The copy reads the command from its main loop; one still starting up
    // answers once it is through, and the command waits in the socket until
    // then. Waiting for the answer makes the command's effect visible when
    // this returns, and tells a copy that hangs from one that works.
    const QDeadlineTimer deadline(kAcknowledgementSeconds * 1000);
    socket.write(command_line_of(request));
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
    socket_path_ = socket_path;
    return true;
}

void ControlServer::keep_listening() {
    if (!lock_ || server_->isListening()) return;
    QLocalServer::removeServer(socket_path_);
    server_->listen(socket_path_);
}

void ControlServer::accept_connections() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        // A client that holds connections open without a word must not use
        // up the program's file descriptors: each has a moment to say its
        // command, and beyond a few the oldest is let go, so that a command
        // that comes behind them still gets through.
        open_connections_.removeAll(nullptr);
        while (open_connections_.size() >= kMostConnections) {
            QLocalSocket* oldest = open_connections_.takeFirst();
            if (!oldest) continue;
            oldest->abort();
            oldest->deleteLater();
        }
        open_connections_.append(connection);
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this,
                guarded("control command", [this, connection] { read_command(connection); }));
        auto* idle = new QTimer(connection);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, connection, [connection] {
            connection->abort();
            connection->deleteLater();
        });
        idle->start(kIdleConnectionMs);
        if (connection->bytesAvailable() > 0) read_command(connection);
    }
    keep_listening();
}

void ControlServer::read_command(QLocalSocket* connection) {
    if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > kLongestCommand) connection->abort();
        return;
    }
    const auto request = request_of(connection->readLine(kLongestCommand + 1));
    if (!request) {
        connection->abort();
        return;
    }
    connection->write(kAcknowledgement);
    connection->flush();
    emit command_received(*request);
}

}  // namespace pathwick
