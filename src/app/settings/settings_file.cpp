#include "app/settings/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/notes_files/file_write.h"

namespace pathwick {
namespace {

using nlohmann::ordered_json;

// An integer too large for 64 bits, kept as the text it was written as (in a
// binary value of this subtype, which JSON text never gives).
constexpr std::uint64_t kRawIntegerSubtype = 0x49;

bool is_raw_integer(const ordered_json& value) {
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == kRawIntegerSubtype;
}

void append_json(std::string& out, const ordered_json& value) {
    if (is_raw_integer(value)) {
        const auto& digits = value.get_binary();
        out.append(digits.begin(), digits.end());
    } else if (value.is_object()) {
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

// Builds the settings as nlohmann's own reader does, but keeps an integer
// beyond 64 bits as written instead of as the nearest double, and refuses
// values nested deeper than kMaxNesting.
class SettingsReader : public nlohmann::json_sax<ordered_json> {
  public:
    SettingsReader(ordered_json& root, std::string path) : root_(root), path_(std::move(path)) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        if (!is_integer_text(text)) return put(value);
        return put(ordered_json::binary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                        kRawIntegerSubtype));
    }
    bool string(string_t& value) override { return put(value); }
    bool binary(binary_t& value) override { return put(ordered_json::binary(value)); }
    bool start_object(std::size_t) override { return open(ordered_json::object()); }
    // The object's own look-up walks its members, which made a file of many
    // keys take minutes; each open object keeps an index of its keys instead.
    // A repeated key keeps its first place and takes the last value, as the
    // library's reader does.
    bool key(string_t& name) override {
        auto& members = *open_.back()->get_ptr<ordered_json::object_t*>();
        auto& places = keys_.back();
        const auto [found, added] = places.try_emplace(name, members.size());
        if (added) members.emplace_back(name, nullptr);
        slot_ = &(members.begin() + static_cast<std::ptrdiff_t>(found->second))->second;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(ordered_json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        throw SettingsError("the settings file " + path_ + " is not valid JSON: " + error.what());
    }

  private:
    static bool is_integer_text(const string_t& text) {
        const std::size_t digits = text.starts_with('-') ? 1 : 0;
        return text.size() > digits &&
               text.find_first_not_of("0123456789", digits) == string_t::npos;
    }

    // Where the next value goes: the root, the end of an array, or an
    // object's member named by the last key.
    ordered_json* place(ordered_json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool put(ordered_json value) {
        place(std::move(value));
        return true;
    }
    bool open(ordered_json container) {
        if (static_cast<int>(open_.size()) >= kMaxNesting) {
            throw SettingsError("the settings file " + path_ + " nests values deeper than " +
                                std::to_string(kMaxNesting) + " levels");
        }
        open_.push_back(place(std::move(container)));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }

    ordered_json& root_;
    std::string path_;
    std::vector<ordered_json*> open_;
    // For each open value, where each key of an object stands among its
    // members (nothing for an array).
    std::vector<std::unordered_map<std::string, std::size_t>> keys_;
    ordered_json* slot_ = nullptr;
};

ordered_json parse_settings(const QByteArray& bytes, const std::string& path) {
    ordered_json settings;
    SettingsReader reader(settings, path);
    try {
        ordered_json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    } catch (const ordered_json::exception& error) {
        // Whatever the library refuses (a number beyond a double's range
        // among it) is said with the file's name.
        throw SettingsError("the settings file " + path + " is not valid JSON: " + error.what());
    }
    return settings;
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

void write_settings_file(const std::string& given_path, const ordered_json& settings) {
    // A symbolic link (a dotfile manager's) is written through to its target,
    // which is replaced atomically beside it, keeping its mode; the link stays.
    const std::string path = shown_path(given_path);
    try {
        write_file_safely(path, format_settings(settings), FileMode::kept);
    } catch (const FileWriteError& error) {
        throw SettingsError("cannot write the settings file " + path + ": " + error.what());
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
