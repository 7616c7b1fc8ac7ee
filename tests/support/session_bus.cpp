/*
 * Runs a dbus-daemon as a child process and talks to it by running dbus-send, so each query is a
 * new client process whose printed reply is read as text. The constructor writes the
 * configuration, starts the daemon and takes the address from its output; send() passes that
 * address on every later call. The free functions build on send() to list tray items and to read
 * and click menu entries.
 */
#include "support/session_bus.h"

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

constexpr milliseconds kStartWait{10000};

void write_configuration(const std::filesystem::path& file, const std::filesystem::path& socket) {
    std::ofstream(file)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << socket.string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Works on a copy, so the prefix can be reused. {"setpriv", "--"} with {"dbus-send"} gives
// {"setpriv", "--", "dbus-send"}, and an empty prefix leaves the arguments as they are.
std::vector<std::string> prefixed(const std::vector<std::string>& prefix,
                                  const std::vector<std::string>& arguments) {
    std::vector<std::string> all = prefix;
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

}  // namespace

SessionBus::SessionBus(const std::filesystem::path& directory, std::vector<std::string> environment,
                       std::vector<std::string> command_prefix)
    : directory_(directory),
      environment_(std::move(environment)),
      command_prefix_(std::move(command_prefix)) {
    std::filesystem::create_directories(directory_);
    const auto configuration = directory_ / "bus.conf";
    write_configuration(configuration, directory_ / "bus");
    ProcessOptions options;
    options.arguments = prefixed(command_prefix_, {"dbus-daemon", "--nofork", "--print-address",
                                                   "--config-file=" + configuration.string()});
    options.environment = environment_;
    options.working_directory = directory_;
    options.stdout_file = directory_ / "dbus-daemon.out";
    options.stderr_file = directory_ / "dbus-daemon.err";
    daemon_ = std::make_unique<ChildProcess>(options);
    // Waits for a whole line, since output without its newline may be an address cut short. A
    // daemon that exits ends the wait at once instead of using up the time limit.
    const bool ready = wait_until(
        [&] {
            return !daemon_->running() || daemon_->stdout_text().find('\n') != std::string::npos;
        },
        kStartWait);
    const std::string printed = daemon_->stdout_text();
    // The wait also succeeds when the daemon has exited, so running() is asked again here.
    if (!ready || !daemon_->running() || printed.empty()) {
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->stderr_text());
    }
    address_ = printed.substr(0, printed.find('\n'));
}

SessionBus::~SessionBus() = default;

CommandResult SessionBus::send(const std::vector<std::string>& arguments, milliseconds time_limit) {
    // The inner call puts the dbus-send options before the caller's arguments, and the outer one
    // puts the command prefix in front of it all.
    return run_command(
        prefixed(command_prefix_,
                 prefixed({"dbus-send", "--bus=" + address_, "--print-reply"}, arguments)),
        environment_, directory_, time_limit);
}

bool SessionBus::name_has_owner(const std::string& name) {
    const CommandResult reply = send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    // A call that fails counts as no owner, the same as a reply of false.
    return reply.status == 0 && reply.out.find("boolean true") != std::string::npos;
}

void SessionBus::stop_answering() {
    // SIGSTOP cannot be caught and does not end the process, so the daemon keeps its connections
    // and names for when it is resumed.
    daemon_->send_signal(SIGSTOP);
}

void SessionBus::resume_answering() {
    daemon_->send_signal(SIGCONT);
}

bool SessionBus::wait_for_name(const std::string& name, bool owned, milliseconds timeout) {
    // Each poll runs a dbus-send process, hence a longer interval than the default.
    return wait_until([&] { return name_has_owner(name) == owned; }, timeout, milliseconds(20));
}

std::vector<std::string> reply_strings(const std::string& reply) {
    // Captures what stands between the quotes, so a value that itself holds a quote ends there.
    static const std::regex string_value(R"(string \"([^\"]*)\")");
    std::vector<std::string> values;
    for (auto match = std::sregex_iterator(reply.begin(), reply.end(), string_value);
         match != std::sregex_iterator(); ++match) {
        values.push_back((*match)[1]);
    }
    return values;
}

std::vector<std::string> registered_status_notifier_items(SessionBus& bus) {
    const CommandResult reply =
        bus.send({"--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                  "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                  "string:RegisteredStatusNotifierItems"});
    // A failed call gives the same empty list as a watcher with no items; dbusmenu_items() throws
    // instead.
    if (reply.status != 0) return {};
    return reply_strings(reply.out);
}

// GetLayout's reply nests (id, properties, children) structures; each item's
// id is the last "int32" before its "label" property.
std::map<std::string, int> dbusmenu_items(SessionBus& bus, const std::string& service,
                                          const std::string& menu_path) {
    // Asks for the layout from the root item 0, at unlimited depth (-1) and with an empty name
    // filter, which means all properties.
    const CommandResult reply =
        bus.send({"--dest=" + service, menu_path, "com.canonical.dbusmenu.GetLayout", "int32:0",
                  "int32:-1", "array:string:"});
    if (reply.status != 0) {
        throw std::runtime_error("GetLayout on " + service + menu_path + " failed: " + reply.err);
    }
    // Must match the whole line, so an integer property value, printed after "variant", is not
    // taken for an item id.
    static const std::regex id_line(R"(^\s*int32 (-?\d+)\s*$)");
    static const std::regex label_value(R"(string \"([^\"]*)\")");
    std::map<std::string, int> items;
    std::istringstream lines(reply.out);
    int last_id = -1;
    bool label_follows = false;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // The lines int32 3, string "label" and variant string "Quit" give items["Quit"] = 3. The
        // key is tested before the value because its own line would match label_value too.
        if (std::regex_match(line, match, id_line)) {
            last_id = std::stoi(match[1]);
        } else if (line.find("string \"label\"") != std::string::npos) {
            label_follows = true;
        } else if (label_follows && std::regex_search(line, match, label_value)) {
            // Items are keyed by label, so of two with the same label the later one's id stays.
            items[match[1]] = last_id;
            label_follows = false;
        }
    }
    return items;
}

void click_dbusmenu_item(SessionBus& bus, const std::string& service, const std::string& menu_path,
                         int id) {
    const CommandResult reply =
        bus.send({"--dest=" + service, menu_path, "com.canonical.dbusmenu.Event",
                  "int32:" + std::to_string(id), "string:clicked", "variant:int32:0", "uint32:0"});
    if (reply.status != 0) {
        throw std::runtime_error("dbusmenu Event on " + service + menu_path +
                                 " failed: " + reply.err);
    }
}

}  // namespace pathwick::testkit
