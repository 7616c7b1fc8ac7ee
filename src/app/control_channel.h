#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// `pathwick --toggle` and `--show` reach the copy already running for this
// user through a local socket that only the user can open.
namespace pathwick {

enum class ControlCommand { toggle, show };

// In XDG_RUNTIME_DIR, which belongs to the user alone; elsewhere (no runtime
// directory) a name in the temporary directory that carries the user id.
QString control_socket_path();

// Hands `command` to the copy listening on `socket_path` and waits a moment
// for its acknowledgement; false when no copy listens there.
bool send_to_running_copy(const QString& socket_path, ControlCommand command);

// The listening end, in the first copy only: a second copy finds it alive and
// leaves it alone, and the socket of a copy that died is taken over.
class ControlServer : public QObject {
    Q_OBJECT

  public:
    explicit ControlServer(QObject* parent = nullptr);

    // False, and nothing listens, when another live copy already listens or the
    // socket cannot be made.
    bool listen(const QString& socket_path);

  signals:
    void command_received(pathwick::ControlCommand command);

  private:
    void accept_connections();
    void read_command(QLocalSocket* connection);

    QLocalServer* server_;
};

}  // namespace pathwick
