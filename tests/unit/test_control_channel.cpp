// The control channel's own sockets, between a ControlServer served by this
// thread's event loop and commands on threads of their own: clients that go
// wrong do not stop the next command, many at once all get through, a command
// that waits hears from the copy every second and its going away is seen, and
// (on Linux) the socket file, its descriptors, interrupted calls and the
// descriptor limit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/process/control_channel.h"
#include "app/process/local_stream.h"
#include "support/case_name.h"
#include "support/temp_home.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#endif

namespace pathwick {
namespace {

using testkit::TempHome;

// An application object for the event loop while a test runs, when none is
// there; gone after it, so that the tests after it in the same process (one
// process for the whole suite under wine) find none.
std::unique_ptr<QCoreApplication> application_for_the_test() {
    if (QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static char name[] = "unit_tests_app";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Serves the event loop until `done` holds or `timeout_ms` passed; true when it held.
bool serve_until(const std::function<bool()>& done, int timeout_ms = 15000) {
    const QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs `command` on a thread of its own (a command blocks as a second copy's
// does) while this thread serves the channel; true when it ended in time.
bool serve_while(const std::function<void()>& command, int timeout_ms = 15000) {
    std::atomic<bool> ended = false;
    std::thread thread([&] {
        command();
        ended = true;
    });
    const bool in_time = serve_until([&] { return ended.load(); }, timeout_ms);
    thread.join();
    return in_time;
}

#ifndef _WIN32
namespace fs = std::filesystem;

bool close_on_exec(int fd) {
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

// The descriptors of this process that are sockets.
std::vector<int> socket_descriptors() {
    std::vector<int> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("socket:", 0) == 0) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

#endif

ControlRequest request_of(ControlCommand command, QStringList paths = {}, QByteArray text = {}) {
    return ControlRequest{command, std::move(paths), std::move(text), nullptr};
}

class ControlChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen(socket_path()));
        QObject::connect(&server_, &ControlServer::command_received,
                         [this](const ControlRequest& request) { received_.push_back(request); });
    }

    QString socket_path() const {
        return QString::fromStdString((home_.runtime_dir() / "pathwick-control").string());
    }

    // A command the server must still carry out, whatever came before it.
    void expect_served(const QString& path) {
        received_.clear();
        Delivery delivery = Delivery::no_copy;
        ASSERT_TRUE(serve_while([&] {
            delivery =
                send_to_running_copy(socket_path(), request_of(ControlCommand::note, {path}));
        }));
        EXPECT_EQ(delivery, Delivery::delivered);
        ASSERT_EQ(received_.size(), 1u);
        EXPECT_EQ(received_.front().paths, QStringList{path});
    }

    std::unique_ptr<QCoreApplication> application_ = application_for_the_test();
    TempHome home_;
    ControlServer server_;
    std::vector<ControlRequest> received_;
};

// What a client sends before it goes away (or, for `silent`, stays): none of
// it is a command, and the server lets the connection go by itself.
struct BadClient {
    const char* name;
    std::function<void(LocalStream&)> act;
};

class AClientThatGoesWrong : public ControlChannelTest,
                             public ::testing::WithParamInterface<BadClient> {};

TEST_P(AClientThatGoesWrong, IsLetGoAndTheNextCommandGetsThrough) {
#ifndef _WIN32
    const std::size_t sockets_before = socket_descriptors().size();
#endif
    bool let_go = false;
    ASSERT_TRUE(serve_while(
        [&] {
            std::unique_ptr<LocalStream> client = LocalStream::connect_to(socket_path(), 1000);
            ASSERT_TRUE(client);
            GetParam().act(*client);
            // Closed by the server, not left to hang: a read ends without an answer.
            while (client->wait_for_more(5000)) client->read_all();
            let_go = !client->is_open();
        },
        30000));
    EXPECT_TRUE(let_go);
#ifndef _WIN32
    // The copy's end closed as soon as the client went, not left to a timer.
    EXPECT_TRUE(serve_until([&] { return socket_descriptors().size() == sockets_before; }, 1000));
#endif
    EXPECT_TRUE(received_.empty()) << "a bad request was carried out";
    expect_served("/after/the bad client");
}

void send_whole(LocalStream& client, const QByteArray& bytes) {
    client.write(bytes);
    client.wait_until_written(5000);
}

INSTANTIATE_TEST_SUITE_P(
    ControlChannel, AClientThatGoesWrong,
    ::testing::Values(
        BadClient{"closes_in_the_middle_of_a_line",
                  [](LocalStream& client) {
                      send_whole(client, "note " + QByteArray("/half/a/path").toBase64());
                      client.abort();
                  }},
        BadClient{"sends_two_commands_on_one_connection",
                  [](LocalStream& client) { send_whole(client, "show\nshow\n"); }},
        BadClient{"sends_what_is_no_command",
                  [](LocalStream& client) { send_whole(client, "launch the rockets\n"); }},
        BadClient{"sends_a_note_without_a_path",
                  [](LocalStream& client) { send_whole(client, "note \n"); }},
        BadClient{"says_nothing", [](LocalStream&) {}},
        BadClient{"sends_more_than_a_request_may_hold",
                  [](LocalStream& client) {
                      // One line longer than the limit, sent in parts until
                      // the server closes the connection.
                      const QByteArray part(1 << 20, 'A');
                      for (qint64 sent = 0; sent <= kLongestRequestBytes && client.is_open();
                           sent += part.size()) {
                          client.write(part);
                          if (!client.wait_until_written(5000)) break;
                      }
                  }}),
    testkit::CaseName());

TEST_F(ControlChannelTest, ManyCommandsAtOnceAllGetThrough) {
    // Fewer than the connections the server keeps open at once, each with a
    // request long enough to come in several parts.
    constexpr int kCommands = 12;
    const QString long_name = QString(300000, QLatin1Char('n'));
    std::vector<Delivery> deliveries(kCommands, Delivery::no_copy);
    std::atomic<int> ended = 0;
    std::vector<std::thread> commands;
    for (int i = 0; i < kCommands; ++i) {
        commands.emplace_back([&, i] {
            deliveries[static_cast<std::size_t>(i)] = send_to_running_copy(
                socket_path(), request_of(ControlCommand::note, {QString("/%1/").arg(i) + long_name,
                                                                 QString("/%1/second").arg(i)}));
            ++ended;
        });
    }
    const bool in_time = serve_until([&] { return ended == kCommands; });
    for (std::thread& command : commands) command.join();
    ASSERT_TRUE(in_time);
    std::set<QString> paths;
    for (const Delivery delivery : deliveries) EXPECT_EQ(delivery, Delivery::delivered);
    for (const ControlRequest& request : received_) {
        ASSERT_EQ(request.paths.size(), 2);
        paths.insert(request.paths[0]);
        paths.insert(request.paths[1]);
    }
    EXPECT_EQ(received_.size(), std::size_t{kCommands});
    for (int i = 0; i < kCommands; ++i) {
        EXPECT_EQ(paths.count(QString("/%1/").arg(i) + long_name), 1u) << i;
        EXPECT_EQ(paths.count(QString("/%1/second").arg(i)), 1u) << i;
    }
}

// A command that waits for its result hears "working" every second until
// its result comes.
TEST_F(ControlChannelTest, AWaitingCommandHearsFromTheCopyEverySecondUntilItsResult) {
    std::shared_ptr<CommandResult> result;
    QTimer finish;
    finish.setSingleShot(true);
    QObject::connect(&server_, &ControlServer::command_received,
                     [&](const ControlRequest& request) {
                         result = request.result;
                         finish.start(2600);
                     });
    QObject::connect(&finish, &QTimer::timeout, [&result] {
        result->say("stored");
        result->finish();
    });

    std::vector<QByteArray> heard;
    ASSERT_TRUE(serve_while([&] {
        std::unique_ptr<LocalStream> client = LocalStream::connect_to(socket_path(), 1000);
        ASSERT_TRUE(client);
        client->write("store " + QByteArray("the text").toBase64() + ' ' +
                      QByteArray("/some/file").toBase64() + '\n');
        while (client->wait_for_more(5000)) {
            while (client->can_read_line()) heard.push_back(client->read_line());
        }
    }));
    // The answer, a word each second while the result is made, the result.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front(), "ok\n");
    EXPECT_EQ(heard[heard.size() - 2], "out " + QByteArray("stored").toBase64() + '\n');
    EXPECT_EQ(heard.back(), "done\n");
    const std::vector<QByteArray> between(heard.begin() + 1, heard.end() - 2);
    EXPECT_GE(between.size(), 2u) << "fewer than one word a second";
    for (const QByteArray& line : between) EXPECT_EQ(line, "working\n");
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_.front().text, "the text");
}

// The copy sees a waiting command go away, and what it still says to it
// then is dropped: no signal ends the copy for writing to a closed socket.
TEST_F(ControlChannelTest, AWaitingCommandThatGoesAwayIsSeenAndHarmsNothing) {
    std::shared_ptr<CommandResult> result;
    QObject::connect(&server_, &ControlServer::command_received,
                     [&result](const ControlRequest& request) { result = request.result; });
    std::atomic<bool> acknowledged = false;
    std::atomic<bool> go = false;
    std::thread command([&] {
        std::unique_ptr<LocalStream> client = LocalStream::connect_to(socket_path(), 1000);
        if (!client) return;
        client->write("import " + QByteArray("{}").toBase64() + '\n');
        while (!client->can_read_line() && client->wait_for_more(5000)) {
        }
        acknowledged = client->read_line() == "ok\n";
        while (!go) std::this_thread::yield();
    });
    const bool served = serve_until([&] { return acknowledged.load(); });
    // Gone while the copy does not look: its next words meet a closed socket.
    go = true;
    command.join();
    ASSERT_TRUE(served);
    ASSERT_TRUE(result);
    for (int i = 0; i < 100; ++i) result->say(QString(10000, QLatin1Char('x')));
    EXPECT_TRUE(serve_until([&] { return !result->command_waits(); }, 5000));
    result->finish();
    expect_served("/after/the gone command");
}

#ifndef _WIN32

// The socket only the user can open, descriptors that no program the copy
// starts inherits, the socket of a copy that died taken over, a live one
// left alone, and nothing left behind once the copy ends.
TEST_F(ControlChannelTest, TheSocketIsTheUsersAloneAndTakenOverOnlyFromADeadCopy) {
    const fs::path path = socket_path().toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A connection open on each side, the listening socket among them.
    std::unique_ptr<LocalStream> client = LocalStream::connect_to(socket_path(), 1000);
    ASSERT_TRUE(client);
    ASSERT_TRUE(serve_until([&] { return socket_descriptors().size() >= 3; }, 3000));
    for (const int fd : socket_descriptors()) EXPECT_TRUE(close_on_exec(fd)) << fd;
    client.reset();

    ControlServer second;
    EXPECT_FALSE(second.listen(socket_path())) << "a live copy's socket was taken";

    // What a copy killed at once leaves: the socket file, nobody behind it.
    const fs::path stale = home_.runtime_dir() / "pathwick-copy-1";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        ControlServer taking_over;
        ASSERT_TRUE(taking_over.listen(QString::fromStdString(stale.string())));
        Delivery delivery = Delivery::no_copy;
        ASSERT_TRUE(serve_while([&] {
            delivery = send_to_running_copy(QString::fromStdString(stale.string()),
                                            request_of(ControlCommand::show));
        }));
        EXPECT_EQ(delivery, Delivery::delivered);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale))) << "left behind by a copy that ended";
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

volatile sig_atomic_t interruptions = 0;
void count_interruption(int) {
    interruptions = interruptions + 1;
}

// A signal every millisecond, without SA_RESTART, delivered to the command's
// thread alone, breaks into its every wait: its long request still comes
// whole and its answer is still read.
TEST_F(ControlChannelTest, CallsThatASignalInterruptsAreMadeAgain) {
    struct sigaction action {};
    action.sa_handler = count_interruption;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
    itimerval every_millisecond{{0, 1000}, {0, 1000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every_millisecond, nullptr), 0);
    interruptions = 0;

    QStringList paths;
    for (int i = 0; i < 2000; ++i) paths << QString("/interrupted/%1/").arg(i) + QString(4000, 'p');
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
    Delivery delivery = Delivery::no_copy;
    const bool in_time = serve_while([&] {
        ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
        delivery = send_to_running_copy(socket_path(), request_of(ControlCommand::note, paths));
        ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    });
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

    itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    ASSERT_TRUE(in_time);
    EXPECT_EQ(delivery, Delivery::delivered);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_.front().paths, paths);
    EXPECT_GT(interruptions, 10) << "the signal never came";
}

// At the descriptor limit the copy cannot take a connection: the command
// waits in the socket's queue and gets through once descriptors are free,
// with no new listen.
TEST_F(ControlChannelTest, AtTheDescriptorLimitACommandWaitsUntilOneIsFree) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers test whether memory can be read through a pipe of their
    // own, which no descriptor is left for here: they would report the
    // program's objects as broken. The plain test build runs this.
    GTEST_SKIP() << "no descriptor left for the sanitizers' own checks";
#endif
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> taken;
    // Every descriptor below a lower limit taken but one, which the command's
    // socket gets.
    rlimit lower = before;
    lower.rlim_cur = std::min<rlim_t>(before.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    ASSERT_FALSE(taken.empty());
    ::close(taken.back());
    taken.pop_back();

    received_.clear();
    std::atomic<bool> ended = false;
    Delivery delivery = Delivery::no_copy;
    std::thread command([&] {
        delivery = send_to_running_copy(socket_path(),
                                        request_of(ControlCommand::note, {"/at/the/limit"}));
        ended = true;
    });
    // Long enough for the copy to have tried, and paused, several times.
    serve_until([] { return false; }, 600);
    const bool waited = !ended && received_.empty();
    for (const int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
    const bool in_time = serve_until([&] { return ended.load(); });
    command.join();

    EXPECT_TRUE(waited) << "the command got through with no descriptor free";
    ASSERT_TRUE(in_time);
    EXPECT_EQ(delivery, Delivery::delivered);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_.front().paths, QStringList{"/at/the/limit"});
}

#endif

}  // namespace
}  // namespace pathwick
