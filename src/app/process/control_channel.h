#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLockFile;

// `pathwick --toggle`, `--show`, `--note`, `--quit` and `--import` reach the
// copy already running for this user through a local socket that only the
// user can open.
namespace pathwick {

class LocalStream;
class LocalStreamServer;

enum class ControlCommand { toggle, show, note, quit, restore, import_notes, relink, store_note };

// The running copy's answer to a command that waits for its result
// (`--import`, `--note --text`): the lines it prints and, when it failed, why. It keeps the
// command told that the work goes on (a line each second) until `finish`;
// one dropped unfinished tells the command that the copy gave up.
class CommandResult {
  public:
    explicit CommandResult(LocalStream* connection);
    ~CommandResult();
    CommandResult(const CommandResult&) = delete;
    CommandResult& operator=(const CommandResult&) = delete;

    // A line for the command's standard output.
    void say(const QString& line);
    // The end: `failure` empty when the work was done, else why not.
    void finish(const QString& failure = {});
    // False once the command has gone (ended, or interrupted).
    bool command_waits() const;

  private:
    QPointer<LocalStream> connection_;
    bool finished_ = false;
};

// What a second copy hands over: the command, for `note` its paths (for
// `restore` the one file, for `relink` the old path and the new one), for
// `import_notes` the export's text (checked by the command already), for
// `store_note` the paths and the note's text.
struct ControlRequest {
    ControlCommand command = ControlCommand::show;
    QStringList paths;
    QByteArray text;
    // Where the running copy answers a command that waits for its result.
    std::shared_ptr<CommandResult> result;
};

// What a command carried out before it is answered (`restore`, `relink`), or whose
// result it waits for (`import_notes`), comes to: whether it was done, and
// the lines that say so or why not.
struct ControlOutcome {
    bool done = false;
    QString text;
};

// The longest request the channel carries: --note's paths and --import's
// text, in base64, on one line. A client that sends more is refused, and a
// command refuses to send more (request_too_long).
inline constexpr qint64 kLongestRequestBytes = qint64{256} << 20;
// The line that refuses a request above that limit; empty when it fits.
QString request_too_long(const ControlRequest& request);

// Where the channel's socket is: in a folder only the user can enter
// (private_runtime_folder); `problem` (one line) when there is no such folder,
// and then nothing may listen or be reached.
struct ControlLocation {
    QString socket_path;
    QString problem;
};
ControlLocation control_location();

enum class Delivery {
    delivered,  // the running copy acknowledged the command
    no_copy,    // nobody listens on the socket
    no_answer,  // a copy took the command but did not acknowledge it in time
    refused,    // the copy answered that it will not do it now (see ControlServer)
    gave_up,    // it acknowledged a command that waits for its result, then went silent
};

// Hands `command` to the copy listening on `socket_path` and waits for its
// acknowledgement; a copy still starting up acknowledges once it is through.
// For `restore`, `outcome` gets the copy's answer: delivered when it was
// done, refused when it was not. An `import_notes` or `store_note` is
// acknowledged at once;
// then the command waits for the copy's result, which `outcome` takes, for as
// long as the copy says every second that it works on it.
Delivery send_to_running_copy(const QString& socket_path, const ControlRequest& request,
                              ControlOutcome* outcome = nullptr);

// Seconds a running copy has to acknowledge a command, counted from the
// last part of the request that it took.
inline constexpr int kAcknowledgementSeconds = 5;
// Seconds a command that waits for a result waits for the next word of a
// copy that works on it (it says one each second).
inline constexpr int kResultSilenceSeconds = 10;
// Seconds a running copy has to carry out `restore` and answer.
inline constexpr int kRestoreSeconds = 120;
// Seconds a command waits for another command's copy, which holds the
// channel while it starts, to listen.
inline constexpr int kStartingCopySeconds = 15;
// Seconds `--quit` waits for a copy that acknowledged it to end.
inline constexpr int kEndingCopySeconds = 10;

// True while a live copy holds the channel (it keeps the socket's lock for
// its whole life), whether or not it answers.
bool channel_is_held(const QString& socket_path);

// The lock that makes a process the one copy that listens on the channel,
// when no live process holds it; nothing otherwise. Held from the moment a
// command decides to start the copy until that copy ends.
std::unique_ptr<QLockFile> claim_channel(const QString& socket_path);

// What a command that starts the copy when none runs comes to.
struct Handover {
    // delivered, no_answer or refused as from send_to_running_copy; no_copy
    // when nothing answered: then `claim` is held when this process is to
    // become the copy, and empty when another process has held the channel
    // for kStartingCopySeconds without answering.
    Delivery delivery = Delivery::no_copy;
    std::unique_ptr<QLockFile> claim;
};

// Hands `request` to the running copy or claims the channel to become it.
// Of several commands started at once with no copy running, one claims the
// channel; the others wait for it to listen and hand their requests to it.
Handover deliver_or_claim(const QString& socket_path, const ControlRequest& request,
                          ControlOutcome* outcome = nullptr);

// The socket on which the copy with process id `pid` listens for itself
// (beside the channel's socket), whether or not it holds the channel.
QString own_socket_path(const QString& socket_path, qint64 pid);

// Ends every copy of this user's, as its "Exit" does: the one that holds the
// channel, and each that listens only on its own socket (started by hand
// while another ran). Returns a line for each copy that could not be
// ended; none when all ended (or none ran).
QStringList end_every_copy(const QString& socket_path);

// The listening end, in the first copy only: a second copy finds it alive and
// leaves it alone, and the socket of a copy that died is taken over. Every
// copy listens on its own socket too, with a server of its own.
class PendingRequest;

class ControlServer : public QObject {
    Q_OBJECT

  public:
    explicit ControlServer(QObject* parent = nullptr);
    ~ControlServer() override;

    // False, and nothing listens, when another live copy already listens or the
    // socket cannot be made. `claim`, when given, is the socket's lock held
    // already (claim_channel); otherwise the server takes it.
    bool listen(const QString& socket_path, std::shared_ptr<QLockFile> claim = nullptr);
    // Asked before a command is acknowledged: a reason not to carry it out
    // now makes the answer a refusal, and the command is not emitted.
    void set_refusal(std::function<QString(const ControlRequest&)> why_not);
    // Carries out `restore` before it is answered; the answer is its
    // outcome. Without one, `restore` is refused.
    void set_restore(std::function<ControlOutcome(const ControlRequest&)> restore);
    // The same for `relink`; without one, `relink` is refused.
    void set_relink(std::function<ControlOutcome(const ControlRequest&)> relink);
    // Listens again on the socket if the server has stopped (accepting
    // failed for good).
    void keep_listening();

  signals:
    void command_received(const pathwick::ControlRequest& request);

  private:
    void accept_connections();
    void read_command(LocalStream* connection, PendingRequest* pending);
    void carry_out(LocalStream* connection, ControlRequest request);

    LocalStreamServer* server_;
    QString socket_path_;
    QList<QPointer<LocalStream>> open_connections_;  // oldest first
    std::function<QString(const ControlRequest&)> why_not_;
    std::function<ControlOutcome(const ControlRequest&)> restore_;
    std::function<ControlOutcome(const ControlRequest&)> relink_;
    // Held for the life of the listening copy: a command that finds the
    // socket silent but the lock held knows a copy runs and does not start
    // another.
    std::shared_ptr<QLockFile> lock_;
};

}  // namespace pathwick
