#include "app/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <sstream>
#include <system_error>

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

// A settings file holds a few short keys: anything bigger is not one, and
// reading it whole would only cost time and memory.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;
// Deeper values are refused on reading: the writer recurses once per level.
constexpr int kMaxNesting = 512;

// The full path, so that a message says which file it means wherever the
// program was started.
std::string shown_path(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// Only a regular file is read (a link to one counts): a FIFO would block the
// start, a device could stream without end.
QByteArray read_settings_bytes(const QString& file_name, const std::string& path) {
    if (!QFileInfo(file_name).isFile()) {
        throw SettingsError("the settings file " + path + " is not a regular file");
    }
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SettingsError("cannot read the settings file " + path + ": " +
                            file.errorString().toStdString());
    }
    // One byte more than allowed tells a file at the limit from a longer one,
    // however its size changes meanwhile.
    const QByteArray bytes = file.read(kMaxSettingsBytes + 1);
    if (bytes.size() > kMaxSettingsBytes) {
        throw SettingsError("the settings file " + path + " is larger than 1 MiB");
    }
    return bytes;
}

ordered_json parse_settings(const QByteArray& bytes, const std::string& path) {
    // Called as each object or array starts, with the number of levels around it.
    const auto refuse_deep_nesting = [&path](int depth, ordered_json::parse_event_t event,
                                             ordered_json&) {
        const bool opens = event == ordered_json::parse_event_t::object_start ||
                           event == ordered_json::parse_event_t::array_start;
        if (opens && depth >= kMaxNesting) {
            throw SettingsError("the settings file " + path + " nests values deeper than " +
                                std::to_string(kMaxNesting) + " levels");
        }
        return true;
    };
    try {
        return ordered_json::parse(bytes.constBegin(), bytes.constEnd(), refuse_deep_nesting);
    } catch (const ordered_json::parse_error& error) {
        throw SettingsError("the settings file " + path + " is not valid JSON: " + error.what());
    }
}

}  // namespace

ordered_json read_settings_file(const std::string& given_path) {
    const QString file_name = QString::fromStdString(given_path);
    if (!QFileInfo::exists(file_name)) return ordered_json{{"hotkey", kDefaultHotkey}};
    const std::string path = shown_path(given_path);

    ordered_json settings = parse_settings(read_settings_bytes(file_name, path), path);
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

namespace {

// Writes `text` to `path` through a new file renamed over it: on failure the
// old file stays whole.
void save_whole(const std::string& path, const std::string& text) {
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

std::filesystem::path native_path(const std::string& path) {
    return std::filesystem::path(QString::fromStdString(path).toStdU16String());
}

}  // namespace

void write_settings_file(const std::string& given_path, const ordered_json& settings) {
    const std::string path = shown_path(given_path);
    const std::string text = format_settings(settings);
    if (!QFileInfo(QString::fromStdString(path)).isSymLink()) {
        save_whole(path, text);
        return;
    }
    // A link is replaced by a file of the working directory's own; whatever
    // it pointed to (perhaps nothing, perhaps a file elsewhere) stays as it
    // was. QSaveFile would write through the link, so the new file is made
    // beside it and renamed over the link itself.
    const std::string staged = path + ".new";
    QFile::remove(QString::fromStdString(staged));
    save_whole(staged, text);
    std::error_code error;
    std::filesystem::rename(native_path(staged), native_path(path), error);
    if (error) {
        QFile::remove(QString::fromStdString(staged));
        throw SettingsError("cannot write the settings file " + path + ": " + error.message());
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
