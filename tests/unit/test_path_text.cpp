// Paths as bytes carried in QString: any bytes come back exactly, UTF-8 reads
// as its text, other bytes show as \xHH; the file URL of a name keeps its
// bytes both ways; and the file system is asked with the name's own bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/temp_home.h"
#include "ui/path_text.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;

struct BytesCase {
    const char* name;
    std::string bytes;
    QString shown;
};

class PathText : public ::testing::TestWithParam<BytesCase> {};

TEST_P(PathText, KeepsTheBytesAndShowsThemReadably) {
    const BytesCase& c = GetParam();
    const QString text = path_text(c.bytes);
    EXPECT_EQ(path_bytes(text), c.bytes);
    EXPECT_EQ(readable_path(text).toStdString(), c.shown.toStdString());
    // Text that is UTF-8 is that text, so Qt and the user see the name itself.
    if (QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())).toUtf8() ==
        QByteArray::fromStdString(c.bytes)) {
        EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PathText,
    ::testing::Values(BytesCase{"plain", "/srv/report.txt", "/srv/report.txt"},
                      BytesCase{"utf8_beyond_ascii", "/home/Grüße/𐐨 plan.txt",
                                "/home/Grüße/𐐨 plan.txt"},
                      BytesCase{"line_break", "/tmp/two\nlines", "/tmp/two\nlines"},
                      BytesCase{"latin1_bytes", "/tmp/bad\xff\xfe.txt", "/tmp/bad\\xFF\\xFE.txt"},
                      BytesCase{"lone_continuation_folder", "/tmp/\x80/x", "/tmp/\\x80/x"},
                      BytesCase{"overlong", "/\xc0\xaf", "/\\xC0\\xAF"},
                      BytesCase{"encoded_surrogate", "/\xed\xa0\x80", "/\\xED\\xA0\\x80"},
                      BytesCase{"beyond_unicode", "/\xf4\x90\x80\x80", "/\\xF4\\x90\\x80\\x80"},
                      BytesCase{"cut_short", "/a\xe2\x82", "/a\\xE2\\x82"},
                      BytesCase{"valid_after_invalid", "\xe2\xc3\xa9", "\\xE2é"},
                      BytesCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathText, ALoneSurrogateThatNoBytesGiveBecomesTheReplacementCharacter) {
    const QString text = QStringLiteral("/a") + QChar(char16_t(0xD800)) + QStringLiteral("b");
    EXPECT_EQ(path_bytes(text),
              "/a\xef\xbf\xbd"
              "b");
    // A pair is ordinary text.
    EXPECT_EQ(path_bytes(QString::fromUtf8("/𐐨")), "/\xf0\x90\x90\xa8");
}

#ifndef _WIN32
// On Linux a name is bytes; Windows' names are UTF-16 and Qt's own URLs,
// folders and file checks serve them.

TEST(PathUrl, CarriesTheBytesBothWays) {
    const struct {
        std::string bytes;
        QByteArray url;
    } cases[] = {
        {"/tmp/bad\xff\xfe.txt", "file:///tmp/bad%FF%FE.txt"},
        {"/tmp/a b/%41#?.txt", "file:///tmp/a%20b/%2541%23%3F.txt"},
        {"/home/Grüße", "file:///home/Gr%C3%BC%C3%9Fe"},
        {"/", "file:///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString text = path_text(c.bytes);
        EXPECT_EQ(path_url(text), c.url);
        // As a drop or a picker hands it over: parsed by QUrl first.
        const auto back = path_of_url(QUrl::fromEncoded(c.url));
        ASSERT_TRUE(back);
        EXPECT_EQ(path_bytes(*back), c.bytes);
    }
    // A URL that Qt made from a file name (lower-case escapes, letters left
    // as they are) reads the same.
    EXPECT_EQ(path_bytes(*path_of_url(QUrl::fromLocalFile(QString::fromUtf8("/home/Grüße x")))),
              "/home/Grüße x");
    EXPECT_EQ(path_bytes(*path_of_url(QUrl("file:///tmp/bad%ff%fe"))), "/tmp/bad\xff\xfe");
    EXPECT_FALSE(path_of_url(QUrl("https://example.org/file.txt")));
}

TEST(PathText, ContainingFolder) {
    const QString bad = path_text(std::string("/tmp/\x80/bad\xff"));
    EXPECT_EQ(path_bytes(containing_folder(bad)), "/tmp/\x80");
    EXPECT_EQ(containing_folder(QStringLiteral("/top")), QStringLiteral("/"));
    EXPECT_EQ(containing_folder(QStringLiteral("/")), QStringLiteral("/"));
}

// The file system answers for the name's bytes: a name that differs only
// in a byte that is not UTF-8 is another name, and one whose bytes Qt would
// decode to U+FFFD is found.
TEST(FileState, AsksTheFileSystemWithTheNamesBytes) {
    testkit::TempHome home;
    const fs::path folder = home.root() / "files";
    fs::create_directories(folder / "\x80");
    std::ofstream(folder / "bad\xff\xfe.txt") << "x";
    const std::string root = folder.string();

    const struct {
        std::string bytes;
        FileState expected;
    } cases[] = {
        {root + "/bad\xff\xfe.txt", {true, true, false}},
        {root + "/\x80", {true, false, true}},
        {root + "/bad\xfe\xff.txt", {false, false, false}},
        {root + "/bad\xef\xbf\xbd\xef\xbf\xbd.txt", {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const FileState state = file_state(path_text(c.bytes));
        EXPECT_EQ(state.exists, c.expected.exists);
        EXPECT_EQ(state.is_file, c.expected.is_file);
        EXPECT_EQ(state.is_dir, c.expected.is_dir);
    }
}

// What Qt's file dialog shows of a name (U+FFFD for its bytes that are not
// UTF-8) leads back to the one name on disk it came from.
TEST(FileState, ANameDecodedByQtIsFoundAgain) {
    testkit::TempHome home;
    const std::string root = (home.root() / "files").string();
    fs::create_directories(root + "/\x80");
    std::ofstream(root + "/\x80/bad\xff\xfe.txt") << "x";
    std::ofstream(root + "/twin\xff") << "x";
    std::ofstream(root + "/twin\xfe") << "x";
    const auto decoded = [](const std::string& bytes) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    };

    for (const std::string& name : {root + "/\x80/bad\xff\xfe.txt", root + "/\x80"}) {
        const auto found = path_found_from_decoded(decoded(name));
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(path_bytes(*found), name);
    }
    // Two names decode alike: neither is taken.
    EXPECT_FALSE(path_found_from_decoded(decoded(root + "/twin\xff")));
    EXPECT_FALSE(path_found_from_decoded(decoded(root + "/\x80/gone\xff")));
    // Nothing was lost: nothing to find.
    EXPECT_FALSE(path_found_from_decoded(decoded(root + "/twin")));
}

// A relative name is made absolute from the current folder's own bytes.
TEST(PathText, AbsoluteFromAFolderWhoseNameIsNotUtf8) {
    testkit::TempHome home;  // the working directory is its own
    const fs::path odd = home.root() / "caf\xe9";
    fs::create_directories(odd);
    fs::current_path(odd);
    const std::string made = path_bytes(absolute_path_text(path_text(std::string("./a/../b\xff"))));
    fs::current_path(home.work_dir());
    EXPECT_EQ(made, odd.string() + "/b\xff");
    EXPECT_EQ(path_bytes(absolute_path_text(path_text(std::string("/x/./y/../\xff")))), "/x/\xff");
}

#else

// Windows writes backslashes, whichever separator a path is stored with.
TEST(PathText, ShownAsWindowsWritesIt) {
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {"C:/users/ann/plan.txt", "C:\\users\\ann\\plan.txt"},
        {"//fileserver/share/unc.txt", "\\\\fileserver\\share\\unc.txt"},
        {"C:\\data\\mixed/a.txt", "C:\\data\\mixed\\a.txt"},
        {"C:/", "C:\\"},
        // Another system's path, as an export from Linux brings it.
        {"/home/ann/plan.txt", "/home/ann/plan.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(shown_path(c.stored).toStdString(), c.shown.toStdString());
    }
}

// A short 8.3 name is the long one it stands for; what is not there, or has
// no short component, stays as it is.
TEST(PathText, AShortNameIsNotedByItsLongName) {
    testkit::TempHome home;
    const fs::path folder = home.root() / "A folder with a long name";
    fs::create_directories(folder);
    std::ofstream(folder / "plain.txt") << "x";
    const std::wstring long_file = (folder / "plain.txt").wstring();
    std::wstring short_file(32768, L'\0');
    const DWORD length = GetShortPathNameW(long_file.c_str(), short_file.data(),
                                           static_cast<DWORD>(short_file.size()));
    ASSERT_GT(length, 0u);
    short_file.resize(length);
    const QString short_text = QString::fromStdWString(short_file);
    ASSERT_TRUE(short_text.contains('~')) << short_text.toStdString();
    const QString long_text = QString::fromStdWString(long_file);

    EXPECT_EQ(QDir::toNativeSeparators(long_path_name(short_text)).toStdString(),
              QDir::toNativeSeparators(long_text).toStdString());
    // Kept with forward slashes when it came with them, as Qt names paths.
    EXPECT_EQ(long_path_name(QDir::fromNativeSeparators(short_text)).toStdString(),
              QDir::fromNativeSeparators(long_text).toStdString());
    EXPECT_EQ(absolute_path_text(short_text).toStdString(),
              QDir::fromNativeSeparators(long_text).toStdString());
    const QString missing = QDir::fromNativeSeparators(short_text) + "/GONE~1.TXT";
    EXPECT_EQ(long_path_name(missing).toStdString(), missing.toStdString());
}

#endif

// Windows' own rule reads a backslash before a quote as a quote in the word:
// "C:\data\Dir\" arrives as C:\data\Dir" and takes the words after it
// along. No name holds a quote: each stands for the backslash that ended a path.
TEST(PathText, TheFolderMeantByAWordThatWindowsReadAQuoteInto) {
    const struct {
        QString word;
        QStringList meant;
    } cases[] = {
        {R"(C:\data\plain.txt)", {R"(C:\data\plain.txt)"}},
        {R"(C:\data\Dir")", {R"(C:\data\Dir\)"}},
        // "C:\": the drive's root.
        {R"(C:")", {R"(C:\)"}},
        // "C:\a\" "C:\b\": both folders, in one word.
        {R"(C:\a" C:\b")", {R"(C:\a\)", R"(C:\b\)"}},
        // "C:\a\" C:\b.txt: the rest of the line, up to a quote, comes along.
        {R"(C:\a" C:\b.txt)", {R"(C:\a\)", R"(C:\b.txt)"}},
        {R"(C:\two words\)", {R"(C:\two words\)"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        EXPECT_EQ(paths_meant(c.word).join('|').toStdString(), c.meant.join('|').toStdString());
    }
}

}  // namespace
}  // namespace pathwick
