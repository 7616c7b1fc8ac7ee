/*
 * Picks the hotkey backend for the session and, on GNOME, binds a key by running the gsettings
 * tool. make_desktop_command_key first asks whether the shortcut list is writable, and only then
 * hands out a GnomeCommandKey. Its bind writes the entry's three keys, then reads the list and
 * adds the entry's path if it is not there. Each step is a separate blocking process started by
 * run, and the first failure ends the sequence.
 */
#include "app/settings/session_hotkey.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "hotkey/portal/portal_hotkey_listener.h"
#include "hotkey/portal/portal_trigger.h"

namespace pathwick {

std::unique_ptr<hotkey::HotkeyListener> make_session_listener() {
    if (is_wayland_session()) return portal::make_portal_listener();
    return hotkey::make_platform_listener();
}

namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// One entry of our own among the user's custom shortcuts: found again, and
// changed in place, at every "Set Hotkey".
const QString kOurEntry =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pathwick/");
constexpr int kGsettingsTimeoutMs = 5000;

// GVariant's text for a string, as gsettings reads a value.
QString gvariant_string(QString text) {
    // Backslashes go first: the ones added before quotes would otherwise be doubled too. it's
    // becomes 'it\'s'.
    text.replace('\\', QLatin1String("\\\\"));
    text.replace('\'', QLatin1String("\\'"));
    return '\'' + text + '\'';
}

// The command line as GLib splits it (shell quoting, no shell run).
QString command_line(const QString& program) {
    // A quote in the path closes the quoted part, adds an escaped quote and opens it again:
    // /opt/it's/pathwick becomes '/opt/it'\''s/pathwick' --toggle.
    QString quoted = program;
    quoted.replace('\'', QLatin1String("'\\''"));
    return '\'' + quoted + "' --toggle";
}

class GnomeCommandKey final : public CommandKey {
  public:
    explicit GnomeCommandKey(QString program) : program_(std::move(program)) {}

    QString place() const override {
        return QStringLiteral("GNOME's Settings, Keyboard, Keyboard Shortcuts, Custom Shortcuts");
    }

    bool bind(const hotkey::KeyCombination& combination, QString& error) override {
        // The schema is relocatable, so gsettings needs the entry's path after the colon.
        const QString entry = kMediaKeys + ".custom-keybinding:" + kOurEntry;
        const QString accelerator = QString::fromStdString(portal::gtk_accelerator(combination));
        // The entry's keys first: the daemon reads an entry when the list names it.
        if (!run({"set", entry, "name", gvariant_string("pathwick")}, error) ||
            !run({"set", entry, "command", gvariant_string(command_line(program_))}, error) ||
            !run({"set", entry, "binding", gvariant_string(accelerator)}, error)) {
            return false;
        }
        QString listed;
        if (!run({"get", kMediaKeys, "custom-keybindings"}, error, &listed)) return false;
        QStringList entries;
        // Takes the text between each pair of quotes. An empty list, printed as "@as []", has no
        // match, so our entry then becomes the only one.
        static const QRegularExpression path(QStringLiteral("'([^']*)'"));
        for (auto match = path.globalMatch(listed); match.hasNext();) {
            entries << match.next().captured(1);
        }
        // Already listed, so the writes above changed it in place; adding it again would list it
        // twice.
        if (entries.contains(kOurEntry)) return true;
        entries << kOurEntry;
        QStringList values;
        // Setting the list replaces it whole, so the user's other entries are written back with
        // ours.
        for (const QString& each : entries) values << gvariant_string(each);
        return run({"set", kMediaKeys, "custom-keybindings", "[" + values.join(", ") + "]"}, error);
    }

    // gsettings with `arguments`, never through a shell.
    static bool run(const QStringList& arguments, QString& error, QString* output = nullptr) {
        QProcess gsettings;
        gsettings.start(QStringLiteral("gsettings"), arguments);
        // False on a timeout and also when gsettings could not be started.
        if (!gsettings.waitForFinished(kGsettingsTimeoutMs)) {
            // The reason is read before kill(), which can change it.
            error = "gsettings did not finish: " + gsettings.errorString();
            gsettings.kill();
            gsettings.waitForFinished(1000);
            return false;
        }
        // The exit code means something only after a normal exit, so a crash is tested first.
        if (gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0) {
            error = QString::fromLocal8Bit(gsettings.readAllStandardError()).trimmed();
            if (error.isEmpty())
                error = QString("gsettings ended with %1").arg(gsettings.exitCode());
            return false;
        }
        if (output) *output = QString::fromUtf8(gsettings.readAllStandardOutput());
        return true;
    }

  private:
    QString program_;
};

}  // namespace

std::unique_ptr<CommandKey> make_desktop_command_key(const QString& program) {
    // The variable can hold several names, such as "ubuntu:GNOME", so it is searched, not
    // compared.
    if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains("GNOME", Qt::CaseInsensitive)) {
        return nullptr;
    }
    QString error;
    QString writable;
    // The answer ends in a newline, hence trimmed(). The error text is dropped: a failed run just
    // means no command key here.
    if (!GnomeCommandKey::run({"writable", kMediaKeys, "custom-keybindings"}, error, &writable) ||
        writable.trimmed() != QLatin1String("true")) {
        return nullptr;
    }
    return std::make_unique<GnomeCommandKey>(program);
}

// Desktops bind a command to a key in their own settings.
QString command_key_advice() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    QString where = QStringLiteral("the desktop's keyboard settings");
    if (desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
        where = QStringLiteral("System Settings, Shortcuts, Custom Shortcuts");
    } else if (desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive)) {
        where = QStringLiteral("Settings, Keyboard, Keyboard Shortcuts, Custom Shortcuts");
    }
    return "bind the command \"pathwick --toggle\" to a key in " + where;
}

}  // namespace pathwick
