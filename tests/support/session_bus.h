#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

// A private D-Bus session bus for one test: its own dbus-daemon with a
// configuration of ours (no service activation, so nothing of the machine's
// starts on it), ended by process id with the test. Calls on it go through
// dbus-send, run with the same command prefix as the daemon (so that a bus
// run as another user is spoken to as that user).
namespace pathwick::testkit {

class SessionBus {
  public:
    // The socket and the configuration live in `directory`; `command_prefix`
    // (e.g. setpriv ... --) runs the daemon and dbus-send as someone else.
    SessionBus(const std::filesystem::path& directory, std::vector<std::string> environment,
               std::vector<std::string> command_prefix = {});
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }
    // "DBUS_SESSION_BUS_ADDRESS=...", for a program's environment.
    std::string environment_entry() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

    // dbus-send --print-reply with `arguments` (destination, path, method, values).
    CommandResult send(const std::vector<std::string>& arguments,
                       milliseconds time_limit = kDefaultWait);
    bool name_has_owner(const std::string& name);
    // Stops the bus daemon (SIGSTOP): it still takes connections, as the
    // kernel queues them, but answers nothing until `resume_answering()`.
    void stop_answering();
    void resume_answering();
    bool wait_for_name(const std::string& name, bool owned, milliseconds timeout = kDefaultWait);

  private:
    std::filesystem::path directory_;
    std::vector<std::string> environment_;
    std::vector<std::string> command_prefix_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

// The string values of a dbus-send reply, in order ("string \"...\"" lines).
std::vector<std::string> reply_strings(const std::string& reply);

// StatusNotifier items as the host's watcher lists them ("SERVICE/PATH").
std::vector<std::string> registered_status_notifier_items(SessionBus& bus);

// The labels of a dbusmenu's items with their ids (com.canonical.dbusmenu.GetLayout).
std::map<std::string, int> dbusmenu_items(SessionBus& bus, const std::string& service,
                                          const std::string& menu_path);
// Clicks item `id` the way a tray host does when the user picks it.
void click_dbusmenu_item(SessionBus& bus, const std::string& service, const std::string& menu_path,
                         int id);

}  // namespace pathwick::testkit
