#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "app/settings/settings_file.h"
#include "hotkey/key_combination.h"
#include "support/file_bytes.h"
#ifndef _WIN32
#include "support/file_size_limit.h"
#endif
#include "support/temp_home.h"

namespace pathwick {
namespace {

using nlohmann::ordered_json;
using testkit::read_file;
using testkit::TempHome;
using testkit::write_file;

TEST(ConvertHotkey, BracketsExactModifierPartsOnly) {
    const struct {
        const char* text;
        const char* converted;
    } cases[] = {
        {"ctrl+shift+f", "<ctrl>+<shift>+f"},
        {"alt+x", "<alt>+x"},
        {"Ctrl+Shift+F", "Ctrl+Shift+F"},
        {"ctrl +f", "ctrl +f"},
        {" ctrl+f", " ctrl+f"},
        {"ctrl++f", "<ctrl>++f"},
        {"+ctrl+f", "+<ctrl>+f"},
        {"ctrl+f+", "<ctrl>+f+"},
        {"", ""},
        {"shift", "<shift>"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_hotkey(c.text), c.converted) << c.text;
}

// What the settings file holds reads back through convert_hotkey as the same
// combination, so a combination can be written to the file from its parsed form.
TEST(ConvertHotkey, UserNotationOfAParsedCombinationReadsBack) {
    for (const char* text : {"ctrl+shift+f", "alt+x", "ctrl+alt+shift+F", "shift+f13",
                             "ctrl+page_down", "space", "ctrl+<", "alt+é"}) {
        const hotkey::KeyCombination combination = hotkey::parse_combination(convert_hotkey(text));
        EXPECT_EQ(hotkey::to_user_notation(combination), text);
    }
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // With '/' as the separator, as Qt writes paths in messages on Windows too.
    std::string path() const { return env_.settings_path().generic_string(); }
    TempHome env_;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultAndWritesNothing) {
    const ordered_json settings = read_settings_file(path());
    EXPECT_EQ(hotkey_text(settings), "ctrl+shift+f");
    EXPECT_FALSE(std::filesystem::exists(env_.settings_path()));
}

TEST_F(SettingsFileTest, DefaultFileHasExactBytes) {
    write_settings_file(path(), ordered_json{{"hotkey", "ctrl+shift+f"}});
    EXPECT_EQ(read_file(env_.settings_path()), QByteArray(R"({"hotkey": "ctrl+shift+f"})"));
}

TEST_F(SettingsFileTest, RoundTripKeepsExtraKeysInOrderAndEscapesNonAscii) {
    write_file(env_.settings_path(),
               "{\n  \"zeta\": [1, {\"b\": true, \"a\": null}],\n  \"name\": \"Caf\xC3\xA9 "
               "\xF0\x9F\x93\x81\",\n  \"count\": 3\n}\n");
    ordered_json settings = read_settings_file(path());
    EXPECT_EQ(hotkey_text(settings), "ctrl+shift+f");
    settings["hotkey"] = "alt+k";
    write_settings_file(path(), settings);
    EXPECT_EQ(read_file(env_.settings_path()),
              QByteArray(R"({"zeta": [1, {"b": true, "a": null}], "name": "Caf\u00e9 )"
                         R"(\ud83d\udcc1", "count": 3, "hotkey": "alt+k"})"));
    EXPECT_EQ(read_settings_file(path()), settings);
}

// Values the program does not read are written back as they were written:
// an integer of more than 64 bits does not turn into a floating-point number.
TEST_F(SettingsFileTest, IntegersBeyondSixtyFourBitsAreWrittenBackAsWritten) {
    const QByteArray text =
        R"({"big": 123456789012345678901234567890, "negative": -98765432109876543210, )"
        R"("list": [18446744073709551616, 1.5, 2e3, -7], "hotkey": "alt+k"})";
    write_file(env_.settings_path(), text);
    ordered_json settings = read_settings_file(path());
    EXPECT_EQ(hotkey_text(settings), "alt+k");
    settings["hotkey"] = "ctrl+alt+j";
    write_settings_file(path(), settings);
    QByteArray expected = text;
    expected.replace("2e3", "2000.0").replace("alt+k", "ctrl+alt+j");
    EXPECT_EQ(read_file(env_.settings_path()), expected);
}

TEST_F(SettingsFileTest, UnusableFilesGiveAClearErrorNamingTheFile) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"empty", "", "not valid JSON"},
        {"array", "[]", "does not hold a JSON object"},
        {"truncated", "{", "not valid JSON"},
        {"binary", QByteArray("\x00\xff\xfe\x01", 4), "not valid JSON"},
        {"hotkey number", R"({"hotkey": 5})", "not text"},
        {"number too large for a double", R"({"hotkey": "alt+k", "zoom": 9E999})",
         "number overflow"},
    };
    for (const auto& c : cases) {
        write_file(env_.settings_path(), c.bytes);
        try {
            read_settings_file(path());
            ADD_FAILURE() << c.name << ": expected a SettingsError";
        } catch (const SettingsError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path()), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << c.name << ": " << message;
        }
        EXPECT_EQ(read_file(env_.settings_path()), c.bytes) << c.name << ": file was changed";
    }
}

// The file size limit is a POSIX resource limit; Windows has no such thing.
#ifndef _WIN32
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileWhole) {
    const QByteArray old_bytes = R"({"hotkey": "alt+k"})";
    // Smaller than Qt's write buffer (the failure then comes at the final
    // flush) and larger than it (the failure comes in write()).
    for (const std::size_t padding : {std::size_t{8 * 1024}, std::size_t{64 * 1024}}) {
        write_file(env_.settings_path(), old_bytes);
        ordered_json settings{{"hotkey", "ctrl+alt+j"}, {"padding", std::string(padding, 'x')}};

        {
            testkit::FileSizeLimit limit(4096);
            EXPECT_THROW(write_settings_file(path(), settings), SettingsError) << padding;
        }

        EXPECT_EQ(read_file(env_.settings_path()), old_bytes) << padding;
        EXPECT_EQ(QDir(testkit::qt_path(env_.work_dir())).entryList(QDir::Files),
                  QStringList{"pathwick_settings.json"})
            << "no temporary file may be left behind";
    }
}
#endif

// FIFOs, /dev/zero and address space limits are POSIX things.
#ifndef _WIN32
// While it lives, the process may map only `extra` bytes more than it has
// now: a reader that streams a device without end fails with bad_alloc
// instead of taking the machine's memory.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(rlim_t extra) {
        getrlimit(RLIMIT_AS, &old_limit_);
        rlimit limited = old_limit_;
        limited.rlim_cur = mapped_bytes() + extra;
        setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_limit_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  private:
    static rlim_t mapped_bytes() {
        std::ifstream status("/proc/self/status");
        std::string key;
        rlim_t kib = 0;
        while (status >> key) {
            if (key == "VmSize:") {
                status >> kib;
                break;
            }
        }
        return kib * 1024;
    }
    rlimit old_limit_{};
};

struct ReadOutcome {
    bool finished = false;  // false: the read blocked and had to be released
    std::string error;      // empty when the file was accepted
};

// Reads the settings on another thread. A read still blocked after a while
// on a FIFO (which waits for a writer) is released by opening the FIFO for
// writing; a read of anything else is only slow and is waited out, its file
// left as it is.
ReadOutcome read_with_deadline(const std::string& path) {
    auto outcome = std::async(std::launch::async, [path] {
        try {
            read_settings_file(path);
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what()).empty() ? std::string("error") : std::string(e.what());
        }
    });
    if (outcome.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
        return {true, outcome.get()};
    }
    if (std::filesystem::is_fifo(std::filesystem::status(path))) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    return {false, outcome.get()};
}

TEST_F(SettingsFileTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    namespace fs = std::filesystem;
    const fs::path file = env_.settings_path();
    const fs::path elsewhere = env_.root() / "elsewhere.json";
    const QByteArray small = R"({"hotkey": "alt+k"})";
    const qsizetype mebibyte = 1024 * 1024;
    const struct {
        const char* name;
        std::function<void()> make;
        const char* problem;  // nullptr: the file is read
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path().c_str(), 0600), 0); }, "not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         "not a regular file"},
        {"a directory", [&] { fs::create_directory(file); }, "not a regular file"},
        {"one byte over 1 MiB",
         [&] { write_file(file, small + QByteArray(mebibyte + 1 - small.size(), ' ')); },
         "larger than 1 MiB"},
        {"exactly 1 MiB",
         [&] { write_file(file, small + QByteArray(mebibyte - small.size(), ' ')); }, nullptr},
        {"a link to a regular file",
         [&] {
             write_file(elsewhere, small);
             fs::create_symlink(elsewhere, file);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ReadOutcome outcome;
        {
            AddressSpaceLimit limit(512u * 1024 * 1024);
            outcome = read_with_deadline(path());
        }
        EXPECT_TRUE(outcome.finished) << "the read blocked";
        if (c.problem) {
            EXPECT_NE(outcome.error.find(c.problem), std::string::npos) << outcome.error;
            EXPECT_NE(outcome.error.find(path()), std::string::npos) << outcome.error;
        } else {
            EXPECT_EQ(outcome.error, "");
        }
        fs::remove_all(file);
        fs::remove(elsewhere);
    }
}
#endif

std::string nested_arrays(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST_F(SettingsFileTest, NestingDeeperThan512LevelsIsRefused) {
    // The object itself is the first level.
    const struct {
        int levels;
        bool accepted;
    } cases[] = {{512, true}, {513, false}, {200000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string text =
            R"({"hotkey": "alt+k", "deep": )" + nested_arrays(c.levels - 1) + "}";
        write_file(env_.settings_path(), QByteArray::fromStdString(text));
        try {
            const ordered_json settings = read_settings_file(path());
            EXPECT_TRUE(c.accepted) << "read without error";
            // What was accepted can be written again.
            EXPECT_EQ(format_settings(settings), text);
        } catch (const SettingsError& e) {
            EXPECT_FALSE(c.accepted) << e.what();
            EXPECT_NE(std::string(e.what()).find("deeper than 512 levels"), std::string::npos)
                << e.what();
        }
    }
}

// A key given twice keeps its first place and its last value; a file of
// many keys near the size limit is read in about the time it takes to parse.
TEST_F(SettingsFileTest, KeysAreFoundWithoutWalkingTheObject) {
    write_file(env_.settings_path(), R"({"a": 1, "hotkey": "alt+k", "a": {"x": 2, "x": 3}})");
    EXPECT_EQ(format_settings(read_settings_file(path())), R"({"a": {"x": 3}, "hotkey": "alt+k"})");

    std::string many = "{";
    for (int i = 0; i < 80000; ++i) many += "\"k" + std::to_string(i) + "\":1,";
    many += R"("hotkey": "alt+k"})";
    ASSERT_LT(many.size(), 1024u * 1024u);
    write_file(env_.settings_path(), QByteArray::fromStdString(many));
    const auto started = std::chrono::steady_clock::now();
    const ordered_json settings = read_settings_file(path());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(settings.size(), 80001u);
    EXPECT_EQ(hotkey_text(settings), "alt+k");
    // Walking the members for each key took four seconds here, this 0.03.
    EXPECT_LT(took, std::chrono::seconds(1));
}

// Dotfile managers link the settings file into place: the link stays, and
// its target gets the new text, replaced atomically beside it.
TEST_F(SettingsFileTest, ALinkIsWrittenThroughToItsTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem makes no symbolic links on Windows";
#endif
    namespace fs = std::filesystem;
    const fs::path outside = env_.root() / "dotfiles";
    fs::create_directories(outside);
    const struct {
        const char* name;
        bool target_exists;
        bool relative;
        bool chained;
    } cases[] = {{"a link to a file elsewhere", true, false, false},
                 {"a relative link", true, true, false},
                 {"a link to a link", true, false, true},
                 {"a dangling link", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = outside / "pathwick_settings.json";
        if (c.target_exists) write_file(target, R"({"hotkey": "alt+k", "kept": 1})");
        fs::path link_target = c.relative ? fs::relative(target, env_.work_dir()) : target;
        if (c.chained) {
            fs::create_symlink(target, outside / "middle.json");
            link_target = outside / "middle.json";
        }
        fs::create_symlink(link_target, env_.settings_path());
        ordered_json settings = read_settings_file(path());
        settings["hotkey"] = "ctrl+alt+j";

        write_settings_file(path(), settings);

        EXPECT_TRUE(fs::is_symlink(env_.settings_path()));
        EXPECT_EQ(fs::read_symlink(env_.settings_path()), link_target);
        EXPECT_EQ(read_file(target), c.target_exists
                                         ? QByteArray(R"({"hotkey": "ctrl+alt+j", "kept": 1})")
                                         : QByteArray(R"({"hotkey": "ctrl+alt+j"})"));
        // Nothing is left beside the link or the target.
        std::vector<fs::path> work(fs::directory_iterator(env_.work_dir()), {});
        EXPECT_EQ(work, std::vector<fs::path>{env_.settings_path()});
        for (const fs::path& entry : fs::directory_iterator(outside)) {
            EXPECT_TRUE(entry == target || entry == outside / "middle.json") << entry;
        }
        fs::remove(env_.settings_path());
        fs::remove(outside / "middle.json");
        fs::remove(target);
    }
}

}  // namespace
}  // namespace pathwick
