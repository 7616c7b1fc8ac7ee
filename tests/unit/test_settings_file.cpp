#include <gtest/gtest.h>

#include <QDir>

#include "app/hotkey/key_combination.h"
#include "app/settings_file.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

using nlohmann::ordered_json;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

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
    std::string path() const { return env_.settings_path().string(); }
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

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileWhole) {
    const QByteArray old_bytes = R"({"hotkey": "alt+k"})";
    // Smaller than Qt's write buffer (the failure then comes at the final
    // flush) and larger than it (the failure comes in write()).
    for (const std::size_t padding : {std::size_t{8 * 1024}, std::size_t{64 * 1024}}) {
        write_file(env_.settings_path(), old_bytes);
        ordered_json settings{{"hotkey", "ctrl+alt+j"}, {"padding", std::string(padding, 'x')}};

        {
            testing::FileSizeLimit limit(4096);
            EXPECT_THROW(write_settings_file(path(), settings), SettingsError) << padding;
        }

        EXPECT_EQ(read_file(env_.settings_path()), old_bytes) << padding;
        EXPECT_EQ(QDir(testing::qt_path(env_.work_dir())).entryList(QDir::Files),
                  QStringList{"pathwick_settings.json"})
            << "no temporary file may be left behind";
    }
}

}  // namespace
}  // namespace pathwick
