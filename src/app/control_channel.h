#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// `pathwick --toggle`, `--show`, `--note` and `--quit` reach the copy already
// running for this user through a local socket that only the user can open.
namespace pathwick {

enum class ControlCommand { toggle, show, note, quit };

// What a second copy hands over: the command, and for `note` its paths.
struct ControlRequest {
    ControlCommand command = ControlCommand::show;
    QStringList paths;
};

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
};

// Hands `command` to the copy listening on `socket_path` and waits for its
// acknowledgement; a copy still starting up acknowledges once it is through.
Delivery send_to_running_copy(const QString& socket_path, const ControlRequest& request);

// Seconds a running copy has to acknowledge a command.
inline constexpr int kAcknowledgementSeconds = 5;

// True while a live copy holds the channel (it keeps the socket's lock for
// its whole life), whether or not it answers.
bool channel_is_held(const QString& socket_path);

// The listening end, in the first copy only: a second copy finds it alive and
// leaves it alone, and the socket of a copy that died is taken over.
class ControlServer : public QObject {
    Q_OBJECT

  public:
    explicit ControlServer(QObject* parent = nullptr);
    ~ControlServer() override;

    // False, and nothing listens, when another live copy already listens or the
    // socket cannot be made.
    bool listen(const QString& socket_path);
    // Listens again on the socket if the server has stopped (Qt closes a
    // server for good when accepting fails, at the file-descriptor limit).
    void keep_listening();

  signals:
    void command_received(const pathwick::ControlRequest& request);

  private:
    void accept_connections();
    void read_command(QLocalSocket* connection);

    QLocalServer* server_;
    QString socket_path_;
    QList<QPointer<QLocalSocket>> open_connections_;  // oldest first
    // Held for the life of the listening copy: a command that finds the
    // socket silent but the lock held knows a copy runs and does not start
    // another.
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace pathwick
