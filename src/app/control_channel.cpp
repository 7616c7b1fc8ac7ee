#include "app/control_channel.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <optional>
#include <vector>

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
const QByteArray kRefusal = "refused\n";
// The answers to `restore`, followed by its lines in base64.
const QByteArray kDone = "done ";
const QByteArray kFailed = "failed ";
// How often a waiting command looks again for the copy that is starting.
constexpr int kStartingCopyPollMs = 50;
const QString kOwnSocketPrefix = QStringLiteral("pathwick-copy-");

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
        case ControlCommand::restore:
            return "restore " + path_word(request.paths.value(0)) + '\n';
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
    if (line.startsWith("restore ") && line.endsWith('\n')) {
        const QByteArray word = line.chopped(1).mid(8);
        if (word.isEmpty() || word.contains(' ')) return std::nullopt;
        return ControlRequest{ControlCommand::restore, {path_of_word(word)}};
    }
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

Delivery send_to_running_copy(const QString& socket_path, const ControlRequest& request,
                              ControlOutcome* outcome) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return Delivery::no_copy;
    // The copy reads the command from its main loop; one still starting up
    // answers once it is through, and the command waits in the socket until
    // then. Waiting for the answer makes the command's effect visible when
    // this returns, and tells a copy that hangs from one that works.
    const bool restore = request.command == ControlCommand::restore;
    const QDeadlineTimer deadline((restore ? kRestoreSeconds : kAcknowledgementSeconds) * 1000);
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
    if (reply == kRefusal) return Delivery::refused;
    if (restore && (reply.startsWith(kDone) || reply.startsWith(kFailed))) {
        const bool done = reply.startsWith(kDone);
        const QByteArray text =
            QByteArray::fromBase64(reply.chopped(1).mid((done ? kDone : kFailed).size()));
        if (outcome) *outcome = {done, QString::fromUtf8(text)};
        return done ? Delivery::delivered : Delivery::refused;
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

std::unique_ptr<QLockFile> claim_channel(const QString& socket_path) {
    std::unique_ptr<QLockFile> lock = channel_lock(socket_path);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

Handover deliver_or_claim(const QString& socket_path, const ControlRequest& request,
                          ControlOutcome* outcome) {
    // The claim is taken only after a try to deliver has found nobody: a
    // copy that holds the channel listens as long as it holds it, except
    // while it starts, and then the command waits for it.
    const QDeadlineTimer deadline(kStartingCopySeconds * 1000);
    while (true) {
        const Delivery delivery = send_to_running_copy(socket_path, request, outcome);
        if (delivery != Delivery::no_copy) return {delivery, nullptr};
        if (std::unique_ptr<QLockFile> claim = claim_channel(socket_path)) {
            return {Delivery::no_copy, std::move(claim)};
        }
        if (deadline.hasExpired()) return {Delivery::no_copy, nullptr};
        QThread::msleep(kStartingCopyPollMs);
    }
}

QString own_socket_path(const QString& socket_path, qint64 pid) {
    return QFileInfo(socket_path).dir().filePath(kOwnSocketPrefix + QString::number(pid));
}

namespace {

// A copy to end: its process id, where it listens, and the lock it holds
// while it lives.
struct CopyToEnd {
    qint64 pid = 0;
    QString socket_path;
    QString lock_path;
};

// The process holding the lock at `lock_path`, when a live one does.
std::optional<qint64> holder_of(const QString& lock_path) {
    QLockFile lock(lock_path);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError) return std::nullopt;
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application)) return std::nullopt;
    return pid;
}

// The copies that listen on their own sockets beside the channel's; what
// a copy that has died left there is removed.
std::vector<CopyToEnd> copies_beside(const QString& socket_path) {
    std::vector<CopyToEnd> copies;
    const QDir folder = QFileInfo(socket_path).dir();
    const QStringList locks =
        folder.entryList({kOwnSocketPrefix + "*.lock"}, QDir::Files | QDir::System);
    for (const QString& name : locks) {
        bool is_number = false;
        const qint64 pid = name.mid(kOwnSocketPrefix.size()).chopped(5).toLongLong(&is_number);
        if (!is_number) continue;
        const QString socket = own_socket_path(socket_path, pid);
        const QString lock_path = socket + ".lock";
        if (holder_of(lock_path)) {
            copies.push_back({pid, socket, lock_path});
            continue;
        }
        QLockFile stale(lock_path);
        stale.setStaleLockTime(0);
        if (stale.tryLock(0)) {
            QLocalServer::removeServer(socket);
            stale.unlock();
        }
    }
    return copies;
}

QString copy_named(qint64 pid) {
    return QString("the pathwick of process %1").arg(pid);
}

}  // namespace

QStringList end_every_copy(const QString& socket_path) {
    std::vector<CopyToEnd> copies;
    // The copy that holds the channel first: one from before own sockets
    // were made listens only there.
    const QString channel_lock_path = socket_path + ".lock";
    const std::optional<qint64> holder = holder_of(channel_lock_path);
    if (holder) copies.push_back({*holder, socket_path, channel_lock_path});
    for (CopyToEnd& copy : copies_beside(socket_path)) {
        if (holder && copy.pid == *holder) {
            // Its own lock tells when it has ended, whichever socket it was asked on.
            copies.front().lock_path = copy.lock_path;
            continue;
        }
        if (copy.pid == QCoreApplication::applicationPid()) continue;
        copies.push_back(std::move(copy));
    }

    QStringList problems;
    std::vector<CopyToEnd> ending;
    for (const CopyToEnd& copy : copies) {
        switch (send_to_running_copy(copy.socket_path, {ControlCommand::quit, {}})) {
            case Delivery::delivered:
                ending.push_back(copy);
                break;
            case Delivery::refused:
                problems << QString(
                                "pathwick: %1 was not ended: text being typed in one of its "
                                "windows would be lost; save or cancel it, then try again")
                                .arg(copy_named(copy.pid));
                break;
            case Delivery::no_answer:
            case Delivery::no_copy:
                // Gone in the meantime: nothing is left to end.
                if (!holder_of(copy.lock_path)) break;
                problems << QString(
                                "pathwick: %1 did not answer within %2 seconds; it may be "
                                "busy or hung, and was not ended")
                                .arg(copy_named(copy.pid))
                                .arg(kAcknowledgementSeconds);
                break;
        }
    }
    // Each has said it will end; it has once its lock is free.
    const QDeadlineTimer deadline(kEndingCopySeconds * 1000);
    for (const CopyToEnd& copy : ending) {
        while (holder_of(copy.lock_path) && !deadline.hasExpired()) {
            QThread::msleep(kStartingCopyPollMs);
        }
        if (holder_of(copy.lock_path)) {
            problems << QString("pathwick: %1 said it would end but still runs after %2 seconds")
                            .arg(copy_named(copy.pid))
                            .arg(kEndingCopySeconds);
        }
    }
    return problems;
}

ControlServer::ControlServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this,
            guarded("control connection", [this] { accept_connections(); }));
}

// The socket closes before its lock is let go: a command that claims the
// channel then finds nobody listening on it.
ControlServer::~ControlServer() {
    server_->close();
    lock_.reset();
}

bool ControlServer::listen(const QString& socket_path, std::shared_ptr<QLockFile> claim) {
    // Two copies starting at once must not both decide that the socket is stale.
    std::shared_ptr<QLockFile> lock = std::move(claim);
    if (!lock) {
        lock = channel_lock(socket_path);
        if (!lock->tryLock(kConnectTimeoutMs * 2)) return false;
    }
    if (someone_listens(socket_path)) return false;
    // Whatever is left at the path belongs to a copy that has ended.
    QLocalServer::removeServer(socket_path);
    if (!server_->listen(socket_path)) return false;
    lock_ = std::move(lock);
    socket_path_ = socket_path;
    return true;
}

void ControlServer::set_refusal(std::function<QString(const ControlRequest&)> why_not) {
    why_not_ = std::move(why_not);
}

void ControlServer::set_restore(std::function<ControlOutcome(const ControlRequest&)> restore) {
    restore_ = std::move(restore);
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
    if (request->command == ControlCommand::restore) {
        const ControlOutcome outcome =
            restore_ ? restore_(*request)
                     : ControlOutcome{false, "pathwick: this pathwick cannot restore\n"};
        connection->write((outcome.done ? kDone : kFailed) + outcome.text.toUtf8().toBase64() +
                          '\n');
        connection->flush();
        return;
    }
    if (why_not_ && !why_not_(*request).isEmpty()) {
        connection->write(kRefusal);
        connection->flush();
        return;
    }
    connection->write(kAcknowledgement);
    connection->flush();
    emit command_received(*request);
}

}  // namespace pathwick
