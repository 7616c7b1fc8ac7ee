#include "app/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sstream>

namespace pathwick {
namespace {

using nlohmann::ordered_json;

void append_json(std::string& out, const ordered_json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += ordered_json(key).dump(-1, ' ', true);
            out += ": ";
            append_json(out, item);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            append_json(out, item);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', true);
    }
}

// The full path, so that a message says which file it means wherever the
// program was started.
std::string shown_path(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

}  // namespace

ordered_json read_settings_file(const std::string& given_path) {
    const QString file_name = QString::fromStdString(given_path);
    if (!QFileInfo::exists(file_name)) return ordered_json{{"hotkey", kDefaultHotkey}};
    const std::string path = shown_path(given_path);

    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SettingsError("cannot read the settings file " + path + ": " +
                            file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    ordered_json settings;
    try {
        settings = ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const ordered_json::parse_error& error) {
        throw SettingsError("the settings file " + path + " is not valid JSON: " + error.what());
    }
    if (!settings.is_object()) {
        throw SettingsError("the settings file " + path + " does not hold a JSON object");
    }
    if (settings.contains("hotkey") && !settings["hotkey"].is_string()) {
        throw SettingsError("the settings file " + path + " has a \"hotkey\" that is not text");
    }
    return settings;
}

std::string format_settings(const ordered_json& settings) {
    std::string out;
    append_json(out, settings);
    return out;
}

void write_settings_file(const std::string& given_path, const ordered_json& settings) {
    const std::string path = shown_path(given_path);
    const std::string text = format_settings(settings);
    QSaveFile file(QString::fromStdString(path));
    // Never fall back to writing the file in place: a failure must leave it whole.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw SettingsError("cannot write the settings file " + path + ": " +
                            file.errorString().toStdString());
    }
    const auto size = static_cast<qint64>(text.size());
    // Flush before committing: QSaveFile::commit() does not notice a failure
    // of the final buffered write, and would replace the file with a short one.
    if (file.write(text.data(), size) != size || !file.flush() || !file.commit()) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw SettingsError("cannot write the settings file " + path + ": " + reason);
    }
}

std::string hotkey_text(const ordered_json& settings) {
    const auto found = settings.find("hotkey");
    if (found == settings.end() || !found->is_string()) return kDefaultHotkey;
    return found->get<std::string>();
}

std::string convert_hotkey(const std::string& hotkey) {
    std::string converted;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = hotkey.find('+', start);
        const std::string part = hotkey.substr(start, end - start);
        if (start != 0) converted += '+';
        if (part == "ctrl" || part == "alt" || part == "shift") {
            converted += "<" + part + ">";
        } else {
            converted += part;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return converted;
}

}  // namespace pathwick
