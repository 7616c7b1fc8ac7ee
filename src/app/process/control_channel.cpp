#include "app/process/control_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/process/command_arguments.h"
#include "app/process/control_channel_platform.h"
#include "app/process/local_stream.h"
#include "app/process/private_runtime_folder.h"
#include "base/event_guard.h"

namespace pathwick {
namespace {

constexpr int kConnectTimeoutMs = 300;
// A command comes at once; a connection that says nothing for this long is
// closed (a long request restarts it with each part that comes).
constexpr int kIdleConnectionMs = 2000;
// More than any number of commands typed at once.
constexpr int kMostConnections = 16;
// How often a copy working on a command's result says that it does.
constexpr int kWorkingLineMs = 1000;

const QByteArray kAcknowledgement = "ok\n";
const QByteArray kRefusal = "refused\n";
// The answers to `restore`, followed by its lines in base64.
const QByteArray kDone = "done ";
const QByteArray kFailed = "failed ";
// How often a waiting command looks again for the copy that is starting.
constexpr int kStartingCopyPollMs = 50;
const QString kOwnSocketPrefix = QStringLiteral("pathwick-copy-");

// A path as the file system names it, in base64 so that no byte of it can
// end or split the line.
QByteArray path_word(const QString& path) {
    return QByteArray::fromStdString(file_name_of(path)).toBase64();
}

QString path_of_word(const QByteArray& word) {
    const QByteArray name = QByteArray::fromBase64(word);
    return path_of_file_name(
        std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
}

QByteArray command_line_of(const ControlRequest& request) {
    switch (request.command) {
        case ControlCommand::import_notes:
            return "import " + request.text.toBase64() + '\n';
        case ControlCommand::toggle:
            return "toggle\n";
        case ControlCommand::show:
            return "show\n";
        case ControlCommand::quit:
            return "quit\n";
        case ControlCommand::restore:
            return "restore " + path_word(request.paths.value(0)) + '\n';
        case ControlCommand::relink:
            return "relink " + path_word(request.paths.value(0)) + ' ' +
                   path_word(request.paths.value(1)) + '\n';
        case ControlCommand::note:
        case ControlCommand::store_note:
            break;
    }
    // The text first, empty as "-", which base64 never is.
    QByteArray line = request.command == ControlCommand::store_note
                          ? "store " + (request.text.isEmpty() ? "-" : request.text.toBase64())
                          : QByteArray("note");
    for (const QString& path : request.paths) line += ' ' + path_word(path);
    return line + '\n';
}

std::optional<ControlRequest> request_of(const QByteArray& line) {
    if (line == "toggle\n") return ControlRequest{ControlCommand::toggle, {}, {}, nullptr};
    if (line == "show\n") return ControlRequest{ControlCommand::show, {}, {}, nullptr};
    if (line == "quit\n") return ControlRequest{ControlCommand::quit, {}, {}, nullptr};
    if (line.startsWith("restore ") && line.endsWith('\n')) {
        const QByteArray word = line.chopped(1).mid(8);
        if (word.isEmpty() || word.contains(' ')) return std::nullopt;
        return ControlRequest{ControlCommand::restore, {path_of_word(word)}, {}, nullptr};
    }
    if (line.startsWith("relink ") && line.endsWith('\n')) {
        const QList<QByteArray> words = line.chopped(1).mid(7).split(' ');
        if (words.size() != 2 || words[0].isEmpty() || words[1].isEmpty()) return std::nullopt;
        return ControlRequest{
            ControlCommand::relink, {path_of_word(words[0]), path_of_word(words[1])}, {}, nullptr};
    }
    if (line.startsWith("import ") && line.endsWith('\n')) {
        const auto text = QByteArray::fromBase64Encoding(line.chopped(1).mid(7),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        if (!text) return std::nullopt;
        return ControlRequest{ControlCommand::import_notes, {}, *text, nullptr};
    }
    if (line.startsWith("store ") && line.endsWith('\n')) {
        QList<QByteArray> words = line.chopped(1).mid(6).split(' ');
        if (words.size() < 2) return std::nullopt;
        ControlRequest request{ControlCommand::store_note, {}, {}, nullptr};
        if (words.front() != "-") {
            const auto text = QByteArray::fromBase64Encoding(
                words.front(), QByteArray::AbortOnBase64DecodingErrors);
            if (!text || (*text).isEmpty()) return std::nullopt;
            request.text = *text;
        }
        for (const QByteArray& word : words.mid(1)) {
            if (word.isEmpty()) return std::nullopt;
            request.paths << path_of_word(word);
        }
        return request;
    }
    if (!line.startsWith("note ") || !line.endsWith('\n')) return std::nullopt;
    ControlRequest request{ControlCommand::note, {}, {}, nullptr};
    for (const QByteArray& word : line.chopped(1).mid(5).split(' ')) {
        if (word.isEmpty()) return std::nullopt;
        request.paths << path_of_word(word);
    }
    return request;
}

// The commands answered with their result once the work is done.
bool waits_for_result(ControlCommand command) {
    return command == ControlCommand::import_notes || command == ControlCommand::store_note;
}

bool someone_listens(const QString& socket_path) {
    return LocalStream::connect_to(socket_path, kConnectTimeoutMs) != nullptr;
}

// The request's line, or its length alone once it is longer than the channel carries.
qint64 request_length(const ControlRequest& request) {
    if (request.command == ControlCommand::import_notes)
        return 8 + (request.text.size() + 2) / 3 * 4;
    if (request.command != ControlCommand::note && request.command != ControlCommand::store_note)
        return 0;
    qint64 length =
        request.command == ControlCommand::note ? 5 : 8 + (request.text.size() + 2) / 3 * 4;
    for (const QString& path : request.paths) {
        length += 1 + (path_word(path).size());
        if (length > kLongestRequestBytes) break;
    }
    return length;
}

}  // namespace

QString request_too_long(const ControlRequest& request) {
    if (request_length(request) <= kLongestRequestBytes) return {};
    const QString what = request.command == ControlCommand::import_notes
                             ? QStringLiteral("the file is")
                         : request.command == ControlCommand::store_note
                             ? QStringLiteral("the text and the paths are")
                             : QStringLiteral("the paths are");
    return QString(
               "pathwick: %1 too long to hand to the running pathwick: at most %2 MiB go at "
               "once (in base64)")
        .arg(what)
        .arg(kLongestRequestBytes >> 20);
}

CommandResult::CommandResult(LocalStream* connection) : connection_(connection) {
    auto* working = new QTimer(connection);
    working->setObjectName("working");
    QObject::connect(working, &QTimer::timeout, connection,
                     [connection] { connection->write("working\n"); });
    working->start(kWorkingLineMs);
}

CommandResult::~CommandResult() {
    if (!finished_) finish("the running pathwick stopped before it was done");
}

void CommandResult::say(const QString& line) {
    if (!connection_ || finished_) return;
    connection_->write("out " + line.toUtf8().toBase64() + '\n');
}

bool CommandResult::command_waits() const {
    return !finished_ && connection_ && connection_->is_open();
}

void CommandResult::finish(const QString& failure) {
    if (finished_) return;
    finished_ = true;
    if (!connection_) return;
    delete connection_->findChild<QTimer*>("working", Qt::FindDirectChildrenOnly);
    connection_->write(failure.isEmpty() ? QByteArray("done\n")
                                         : "failed " + failure.toUtf8().toBase64() + '\n');
    connection_->close_when_written();
}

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
    // UTF-8, as Qt decodes a file name on both platforms.
    return {QString::fromStdString(socket), {}};
}

namespace {

// Reads one line from `socket`, waiting up to `wait_ms` for each part of it;
// nothing when none came in time or the socket closed first.
std::optional<QByteArray> line_from(LocalStream& socket, int wait_ms) {
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (socket.can_read_line()) {
            line += socket.read_line();
            continue;
        }
        if (socket.bytes_available() > 0) {
            line += socket.read_all();
            continue;
        }
        if (!socket.wait_for_more(wait_ms)) return std::nullopt;
    }
    return line;
}

// After the acknowledgement of a command that waits for its result: the
// copy's lines until its end.
Delivery wait_for_result(LocalStream& socket, ControlOutcome* outcome) {
    ControlOutcome ignored;
    ControlOutcome& taken = outcome ? *outcome : ignored;
    taken = {};
    while (true) {
        const std::optional<QByteArray> line = line_from(socket, kResultSilenceSeconds * 1000);
        if (!line) return Delivery::gave_up;
        const QByteArray word = line->chopped(1);
        if (word == "working") continue;
        if (word == "done") {
            taken.done = true;
            return Delivery::delivered;
        }
        if (word.startsWith("out ")) {
            taken.text += QString::fromUtf8(QByteArray::fromBase64(word.mid(4))) + '\n';
        } else if (word.startsWith("failed ")) {
            taken.text = QString::fromUtf8(QByteArray::fromBase64(word.mid(7)));
            return Delivery::delivered;
        } else {
            return Delivery::gave_up;
        }
    }
}

}  // namespace

Delivery send_to_running_copy(const QString& socket_path, const ControlRequest& request,
                              ControlOutcome* outcome) {
    const std::unique_ptr<LocalStream> socket =
        LocalStream::connect_to(socket_path, kConnectTimeoutMs);
    if (!socket) return Delivery::no_copy;
    // The copy reads the command from its main loop; one still starting up
    // answers once it is through, and the command waits in the socket until
    // then. Waiting for the answer makes the command's effect visible when
    // this returns, and tells a copy that hangs from one that works. A long
    // request goes in parts: the wait starts again with each part taken.
    // Both are done before they are answered.
    const bool restore =
        request.command == ControlCommand::restore || request.command == ControlCommand::relink;
    const int answer_ms = (restore ? kRestoreSeconds : kAcknowledgementSeconds) * 1000;
    const QByteArray line = command_line_of(request);
    constexpr qint64 kPart = 1 << 20;
    QDeadlineTimer deadline(answer_ms);
    for (qint64 sent = 0; sent < line.size(); sent += kPart) {
        socket->write(QByteArrayView(line).sliced(sent, std::min(kPart, line.size() - sent)));
        if (!socket->wait_until_written(static_cast<int>(deadline.remainingTime())))
            return Delivery::no_answer;
        deadline.setRemainingTime(answer_ms);
    }
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (socket->can_read_line()) {
            reply += socket->read_line();
            continue;
        }
        if (deadline.hasExpired() ||
            !socket->wait_for_more(static_cast<int>(deadline.remainingTime()))) {
            return Delivery::no_answer;
        }
    }
    if (reply == kRefusal) return Delivery::refused;
    if (restore && (reply.startsWith(kDone) || reply.startsWith(kFailed))) {
        const bool done = reply.startsWith(kDone);
        const QByteArray text =
            QByteArray::fromBase64(reply.chopped(1).mid((done ? kDone : kFailed).size()));
        if (outcome) *outcome = {done, QString::fromUtf8(text)};
        return done ? Delivery::delivered : Delivery::refused;
    }
    if (reply != kAcknowledgement) return Delivery::no_answer;
    if (!waits_for_result(request.command)) return Delivery::delivered;
    return wait_for_result(*socket, outcome);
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
            LocalStreamServer::remove_stale(socket);
            stale.unlock();
        }
    }
    return copies;
}

}  // namespace

QString copy_named(qint64 pid) {
    return QString("the pathwick of process %1").arg(pid);
}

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
        switch (send_to_running_copy(copy.socket_path, {ControlCommand::quit, {}, {}, nullptr})) {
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
            case Delivery::gave_up:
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
    std::vector<qint64> asked;
    std::vector<qint64> ended;
    for (const CopyToEnd& copy : copies) asked.push_back(copy.pid);
    for (const CopyToEnd& copy : ending) ended.push_back(copy.pid);
    problems << copies_not_reached(asked, ended, deadline);
    return problems;
}

ControlServer::ControlServer(QObject* parent)
    : QObject(parent), server_(new LocalStreamServer(this)) {
    connect(server_, &LocalStreamServer::connections_waiting, this,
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
    LocalStreamServer::remove_stale(socket_path);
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

void ControlServer::set_relink(std::function<ControlOutcome(const ControlRequest&)> relink) {
    relink_ = std::move(relink);
}

void ControlServer::keep_listening() {
    if (!lock_ || server_->is_listening()) return;
    LocalStreamServer::remove_stale(socket_path_);
    server_->listen(socket_path_);
}

// What a connection has sent so far of its one request, and how long it may
// stay silent.
class PendingRequest : public QObject {
  public:
    explicit PendingRequest(LocalStream* connection) : QObject(connection) {
        idle.setSingleShot(true);
        connect(&idle, &QTimer::timeout, connection, [connection] {
            connection->abort();
            connection->deleteLater();
        });
        idle.start(kIdleConnectionMs);
    }
    QByteArray bytes;
    QTimer idle;
};

void ControlServer::accept_connections() {
    while (LocalStream* connection = server_->next_connection()) {
        // A client that holds connections open without a word must not use
        // up the program's file descriptors: each has a moment to say its
        // command, and beyond a few the oldest is let go, so that a command
        // that comes behind them still gets through.
        open_connections_.removeAll(nullptr);
        while (open_connections_.size() >= kMostConnections) {
            LocalStream* oldest = open_connections_.takeFirst();
            if (!oldest) continue;
            oldest->abort();
            oldest->deleteLater();
        }
        open_connections_.append(connection);
        connect(connection, &LocalStream::closed, connection, &QObject::deleteLater);
        QPointer<PendingRequest> pending = new PendingRequest(connection);
        connect(connection, &LocalStream::readable, this,
                guarded("control command",
                        [this, connection, pending] { read_command(connection, pending); }));
        if (connection->bytes_available() > 0) read_command(connection, pending);
    }
    keep_listening();
}

void ControlServer::read_command(LocalStream* connection, PendingRequest* pending) {
    if (!pending) {
        // One request a connection: what follows it is not ours.
        if (connection->bytes_available() > 0) connection->abort();
        return;
    }
    const qsizetype scanned = pending->bytes.size();
    pending->bytes += connection->read_all();
    const qsizetype end = pending->bytes.indexOf('\n', scanned);
    if (end < 0) {
        if (pending->bytes.size() > kLongestRequestBytes) {
            connection->abort();
            return;
        }
        pending->idle.start(kIdleConnectionMs);
        return;
    }
    const QByteArray line = pending->bytes.left(end + 1);
    const bool more = pending->bytes.size() > end + 1;
    delete pending;
    std::optional<ControlRequest> request = request_of(line);
    if (!request || more) {
        connection->abort();
        return;
    }
    carry_out(connection, std::move(*request));
}

void ControlServer::carry_out(LocalStream* connection, ControlRequest request) {
    if (request.command == ControlCommand::restore || request.command == ControlCommand::relink) {
        const bool restore = request.command == ControlCommand::restore;
        const auto& handler = restore ? restore_ : relink_;
        const ControlOutcome outcome =
            handler ? handler(request)
                    : ControlOutcome{false, restore ? "pathwick: this pathwick cannot restore\n"
                                                    : "pathwick: this pathwick cannot relink\n"};
        connection->write((outcome.done ? kDone : kFailed) + outcome.text.toUtf8().toBase64() +
                          '\n');
        return;
    }
    if (why_not_ && !why_not_(request).isEmpty()) {
        connection->write(kRefusal);
        return;
    }
    connection->write(kAcknowledgement);
    if (waits_for_result(request.command)) {
        // It stays open for the result: the commands behind it must not let it go.
        open_connections_.removeAll(connection);
        request.result = std::make_shared<CommandResult>(connection);
    } else {
        // Closed by the command once it has read the answer; until then
        // it may say nothing more.
        auto* idle = new QTimer(connection);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, connection, [connection] {
            connection->abort();
            connection->deleteLater();
        });
        idle->start(kIdleConnectionMs);
    }
    emit command_received(request);
}

}  // namespace pathwick
