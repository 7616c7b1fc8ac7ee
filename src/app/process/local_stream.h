#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <memory>

// A byte stream to another process of this user's on this machine, and the
// server that takes such streams at a name: a Unix domain socket at a path on
// Linux, a named pipe on Windows. Only the user can open the server.
namespace pathwick {

class LocalStreamServer;

// One end of a connection. A stream the server took is watched by the event
// loop and tells what comes by its signals; one that `connect_to` made is
// driven by the calls that wait, for a process that has no event loop yet.
class LocalStream : public QObject {
    Q_OBJECT

  public:
    // A stream to the server listening at `name`; none when nothing listens
    // there or it took no connection within `timeout_ms`.
    static std::unique_ptr<LocalStream> connect_to(const QString& name, int timeout_ms);
    ~LocalStream() override;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    // True until either end closed it.
    bool is_open() const;
    // Queues `bytes` and sends what the other end takes now; the rest goes
    // as it takes more. Nothing once the stream is closed.
    void write(QByteArrayView bytes);
    // Waits until nothing queued is left to send; false when `timeout_ms`
    // ran out first or the stream closed.
    bool wait_until_written(int timeout_ms);
    // Waits up to `timeout_ms` for bytes beyond those received already;
    // false when none came or the stream closed.
    bool wait_for_more(int timeout_ms);
    // The bytes received and not yet taken.
    qint64 bytes_available() const;
    bool can_read_line() const;
    // The first received line, its newline kept; what was received when
    // there is no whole line.
    QByteArray read_line();
    QByteArray read_all();
    // Closes once what is queued has been sent.
    void close_when_written();
    // Closes at once; what is queued is dropped.
    void abort();

  signals:
    // Bytes came (a stream the server took).
    void readable();
    // The stream closed: the other end went, it was aborted, or it was
    // closed once written. Emitted once.
    void closed();

  private:
    friend class LocalStreamServer;
    struct Ends;
    LocalStream(std::unique_ptr<Ends> ends, QObject* parent);

    std::unique_ptr<Ends> ends_;
};

class LocalStreamServer : public QObject {
    Q_OBJECT

  public:
    explicit LocalStreamServer(QObject* parent = nullptr);
    ~LocalStreamServer() override;
    LocalStreamServer(const LocalStreamServer&) = delete;
    LocalStreamServer& operator=(const LocalStreamServer&) = delete;

    // Listens at `name`, which only this user can open; false when something
    // is in the way (remove_stale first) or it cannot be made.
    bool listen(const QString& name);
    // False before listen, after close, and once accepting has failed for
    // good (listen again then).
    bool is_listening() const;
    // Stops listening and removes the name; the streams taken stay open.
    void close();
    // The next connection that came, a child of this server; none when no
    // more wait.
    LocalStream* next_connection();

    // Removes what a server that ended left at `name`.
    static void remove_stale(const QString& name);

  signals:
    // Connections wait to be taken by next_connection.
    void connections_waiting();

  private:
    struct Ends;
    std::unique_ptr<Ends> ends_;
};

}  // namespace pathwick
