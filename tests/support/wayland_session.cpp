#include "support/wayland_session.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace pathwick::testkit {
namespace {

std::filesystem::path make_temporary_directory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pathwick-wayland-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer, so pattern holds the real name afterwards. The
    // directory gets mode 0700, which shuts the session's user out until chown_tree hands it over.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create " + pattern + ": " + std::strerror(errno));
    }
    return pattern;
}

std::vector<std::string> process_environment() {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    return environment;
}

// Uses lchown so that a symbolic link changes hands itself, not its target. The iterator yields
// only what lies below top, hence the separate call for top first.
void chown_tree(const std::filesystem::path& top, uid_t uid, gid_t gid) {
    if (lchown(top.c_str(), uid, gid) != 0) {
        throw std::runtime_error("cannot hand " + top.string() + " over: " + std::strerror(errno));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        if (lchown(entry.path().c_str(), uid, gid) != 0) {
            throw std::runtime_error("cannot hand " + entry.path().string() +
                                     " over: " + std::strerror(errno));
        }
    }
}

// The test's users: a name prefix and a range of user ids of their own, far
// above the ranges Debian and systemd hand out, so that a user left behind by
// a test that was killed is known by both and removed at the next start.
// The name carries the test process's id, and a slot in the range.
constexpr const char* kUserPrefix = "pathwick-wl-";
constexpr uid_t kFirstUid = 2000000000;
constexpr uid_t kUidSlots = 100;

// The test process that made the user `name`, by the number after the prefix.
pid_t owner_of(const std::string& name) {
    const std::string rest = name.substr(std::strlen(kUserPrefix));
    try {
        return static_cast<pid_t>(std::stol(rest));
    } catch (const std::exception&) {
        return 0;
    }
}

// Gone, or ended and not yet reaped (a zombie answers kill(pid, 0)).
bool has_ended(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(") ");
    return after_name != std::string::npos && line.compare(after_name + 2, 1, "Z") == 0;
}

bool in_our_range(uid_t uid) {
    return uid >= kFirstUid && uid < kFirstUid + kUidSlots;
}

// Ends, by process id, what still runs as `uid` (a compositor outlives a
// killed test: it changed its ids, so it does not die with its parent).
void end_processes_of(uid_t uid) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && info.st_uid == uid) {
            ::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
        }
    }
}

void delete_user(const std::string& name, uid_t uid) {
    end_processes_of(uid);
    run_command({"userdel", "--force", name}, process_environment(),
                std::filesystem::temp_directory_path());
}

// Users of ours whose test process has ended: left behind by a test that
// was killed before it could delete them.
void remove_left_over_users() {
    std::vector<std::pair<std::string, uid_t>> left_over;
    setpwent();
    while (const passwd* entry = getpwent()) {
        const std::string name = entry->pw_name;
        if (!name.starts_with(kUserPrefix) || !in_our_range(entry->pw_uid)) continue;
        if (has_ended(owner_of(name))) left_over.emplace_back(name, entry->pw_uid);
    }
    endpwent();
    for (const auto& [name, uid] : left_over) delete_user(name, uid);
}

// The program's icon, which it looks for in its own folder.
constexpr const char* kIconFileName = "pathwick_icon.ico";

// waybar with its tray only, along the top of the one headless output.
constexpr const char* kBarConfig =
    R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],)"
    R"( "tray": {"spacing": 4}})";

}  // namespace

TemporaryUser::TemporaryUser(const std::filesystem::path& home) {
    remove_left_over_users();
    // The first free slot; another test may take it between the look and
    // useradd, which then refuses the id (status 4) and the next one is tried.
    constexpr int kIdInUse = 4;
    for (uid_t slot = 0; slot < kUidSlots; ++slot) {
        const uid_t uid = kFirstUid + slot;
        if (getpwuid(uid) != nullptr) continue;
        const std::string name =
            kUserPrefix + std::to_string(getpid()) + "-" + std::to_string(slot);
        // --no-log-init: no lastlog and faillog entries, which for an id this
        // high would make those files huge.
        const CommandResult made = run_command(
            {"useradd", "--uid", std::to_string(uid), "--no-create-home", "--no-log-init",
             "--home-dir", home.string(), "--shell", "/usr/sbin/nologin", "--user-group", name},
            process_environment(), std::filesystem::temp_directory_path());
        if (made.status == kIdInUse) continue;
        if (made.status != 0) {
            throw std::runtime_error("useradd failed (" + std::to_string(made.status) +
                                     "): " + made.err);
        }
        const passwd* entry = getpwnam(name.c_str());
        if (entry == nullptr) throw std::runtime_error("useradd made no user " + name);
        name_ = name;
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
        return;
    }
    throw std::runtime_error("every user id from " + std::to_string(kFirstUid) + " to " +
                             std::to_string(kFirstUid + kUidSlots - 1) + " is taken");
}

TemporaryUser::~TemporaryUser() {
    // Nothing better to do in a destructor when this fails: the next session
    // removes what is left.
    delete_user(name_, uid_);
}

// Callers append the program and its arguments after the "--", which stops setpriv from reading
// their options as its own. Clearing the groups drops the supplementary groups inherited from
// root.
std::vector<std::string> TemporaryUser::command_prefix() const {
    return {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
            "--clear-groups", "--"};
}

WaylandSession::WaylandSession() : root_(make_temporary_directory()) {
    try {
        if (geteuid() != 0)
            throw std::runtime_error("the Wayland session needs root to make a user");
        user_ = std::make_unique<TemporaryUser>(home());
        make_directories();
        // Built from nothing rather than copied, so no variable of the calling desktop reaches the
        // session.
        environment_ = {
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + home().string(),
            "XDG_RUNTIME_DIR=" + runtime_dir().string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string(),
            "XDG_SESSION_TYPE=wayland",
            "NO_AT_BRIDGE=1",
        };
        // The bus starts with the environment as it stands; its address is appended afterwards, in
        // time for sway and waybar to inherit it.
        bus_ = std::make_unique<SessionBus>(root_ / "bus", environment_, user_->command_prefix());
        environment_.push_back(bus_->environment_entry());
        start_compositor();
        start_bar();
    } catch (...) {
        // The destructor does not run when the constructor throws, so programs, bus and account
        // are released here, in the order the account needs.
        processes_.clear();
        bus_.reset();
        user_.reset();
        throw;
    }
}

WaylandSession::~WaylandSession() {
    while (!processes_.empty()) processes_.pop_back();
    bus_.reset();
    user_.reset();
    // Any value keeps the directory, even an empty one, since only the variable's presence is
    // tested.
    if (std::getenv("PATHWICK_E2E_KEEP") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

void WaylandSession::make_directories() {
    for (const char* name :
         {"home", "work", "runtime", "logs", "bus", "config/waybar", "data", "cache", "state"}) {
        std::filesystem::create_directories(root_ / name);
    }
    std::ofstream(root_ / "config" / "waybar" / "config") << kBarConfig;
    // Without Xwayland: the session is Wayland alone.
    std::ofstream(root_ / "sway.conf") << "xwayland disable\n";
    // Comes after the files are written, so that they change hands too. Both streams above are
    // temporaries, closed and flushed at the end of their statements.
    chown_tree(root_, user_->uid(), user_->gid());
    // XDG_RUNTIME_DIR must belong to its user and be closed to everybody else.
    std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
}

std::filesystem::path WaylandSession::reachable_program(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    const fs::path folder = root_ / "program";
    fs::create_directories(folder);
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path icon = program.parent_path() / kIconFileName;
    if (fs::exists(icon)) {
        fs::copy_file(icon, folder / kIconFileName, fs::copy_options::overwrite_existing);
        fs::permissions(folder / kIconFileName, fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    }
    chown_tree(folder, user_->uid(), user_->gid());
    return copy;
}

// Needs at least the program's name in arguments. The returned reference stays good while more
// programs start, because processes_ holds pointers and growing it does not move the ChildProcess
// itself.
ChildProcess& WaylandSession::start(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& overrides) {
    // The counter keeps two runs of one program apart: sway, started first, logs to 1-sway.out and
    // 1-sway.err, then waybar to 2-waybar.out and 2-waybar.err.
    const std::string log_name = std::to_string(++log_counter_) + "-" +
                                 std::filesystem::path(arguments.front()).filename().string();
    ProcessOptions options;
    options.arguments = user_->command_prefix();
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = with_overrides(environment_, overrides);
    options.working_directory = work_dir();
    options.stdout_file = log_dir() / (log_name + ".out");
    options.stderr_file = log_dir() / (log_name + ".err");
    processes_.push_back(std::make_unique<ChildProcess>(options));
    return *processes_.back();
}

void WaylandSession::start_compositor() {
    ChildProcess& sway =
        start({"sway", "-c", (root_ / "sway.conf").string()},
              {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    // Its Wayland socket and, made a moment later, its IPC socket, through
    // which swaymsg finds it (SWAYSOCK, which sway sets only for its own
    // children): looked for until both are there.
    std::string socket;
    std::string ipc_socket;
    const bool ready = wait_until(
        [&] {
            if (!sway.running()) return true;
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(runtime_dir(), ignored)) {
                const std::string name = entry.path().filename().string();
                if (!entry.is_socket(ignored)) continue;
                if (name.starts_with("wayland-")) socket = name;
                if (name.starts_with("sway-ipc.")) ipc_socket = entry.path().string();
            }
            return !socket.empty() && !ipc_socket.empty();
        },
        kStartupWait);
    if (!ready || !sway.running() || socket.empty() || ipc_socket.empty()) {
        fail("sway did not come up", sway);
    }
    environment_.push_back("WAYLAND_DISPLAY=" + socket);
    environment_.push_back("SWAYSOCK=" + ipc_socket);
}

void WaylandSession::start_bar() {
    ChildProcess& waybar = start({"waybar"});
    // A running process is not enough: the tray is usable only once its watcher name is on the
    // bus.
    if (!bus_->wait_for_name("org.kde.StatusNotifierWatcher", true, kStartupWait)) {
        fail("waybar did not bring up its tray", waybar);
    }
}

CommandResult WaylandSession::window_tree() {
    std::vector<std::string> arguments = user_->command_prefix();
    arguments.insert(arguments.end(), {"swaymsg", "--raw", "-t", "get_tree"});
    return run_command(arguments, environment_, log_dir());
}

// Searches the raw JSON text, so title must be one that JSON writes without escapes. The closing
// quote makes it a whole match: "Note" does not find "Notes". A failed swaymsg counts as not
// shown.
bool WaylandSession::shows_window(const std::string& title) {
    const CommandResult tree = window_tree();
    // Views carry their title as "name"; outputs and workspaces have other names.
    return tree.status == 0 && tree.out.find("\"name\": \"" + title + "\"") != std::string::npos;
}

std::string WaylandSession::window_titles() {
    const CommandResult tree = window_tree();
    if (tree.status != 0) {
        return "swaymsg failed (" + std::to_string(tree.status) + "): " + tree.err;
    }
    std::string titles;
    const std::string key = "\"name\": \"";
    // Moving past the key both finds the name's start and lets the search advance. In "name":
    // "root" at the start of the text, at goes from 0 to 9, and the next quote at 13 gives the
    // four letters. A null name has no opening quote and is passed over.
    for (auto at = tree.out.find(key); at != std::string::npos; at = tree.out.find(key, at)) {
        at += key.size();
        titles += " \"" + tree.out.substr(at, tree.out.find('"', at) - at) + "\"";
    }
    return "names in the compositor's tree:" + titles;
}

void WaylandSession::fail(const std::string& what, const ChildProcess& process) {
    throw std::runtime_error(what + "; its output:\n" + process.stdout_text() +
                             process.stderr_text());
}

}  // namespace pathwick::testkit
