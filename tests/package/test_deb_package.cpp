// The Debian package built from the build tree (packaging/make_deb.sh): its
// control fields, its files and their owner, a stripped program, and no
// error from lintian. The package is built once for the whole suite.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <memory>

#include "package_files.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

// cpack strips and compresses the program; lintian reads every file.
constexpr milliseconds kBuildTime{360000};
// Given to run in place of its default, kDefaultWait.
constexpr milliseconds kLintianTime{240000};

// googletest makes a new fixture object for each test, so the package path, the build report and
// the temporary home are static and outlive the single test. SetUpTestSuite fills them, and SetUp
// stops each test with the build report when no package path was stored.
class DebPackage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempHome>(TempHome::Scope::children_only);
        const CommandResult built =
            run_in(*home_, {"bash", PATHWICK_MAKE_DEB, PATHWICK_BUILD_DIR, "out"}, kBuildTime);
        build_report_ = describe(built);
        // The last line the script prints is taken as the package's path, whatever came before it.
        // After a nonzero status deb_ stays empty, which is what SetUp looks for.
        if (built.status == 0) deb_ = lines_of(built.out).back();
    }
    // Ends the home with the suite; the static pointer alone would keep it until the program
    // exits.
    static void TearDownTestSuite() { home_.reset(); }

    void SetUp() override { ASSERT_FALSE(deb_.empty()) << "no package:\n" << build_report_; }

    // Usable only between SetUpTestSuite and TearDownTestSuite, because it dereferences home_.
    static CommandResult run(const std::vector<std::string>& command,
                             milliseconds time_limit = kDefaultWait) {
        return run_in(*home_, command, time_limit);
    }

    static inline std::unique_ptr<TempHome> home_;
    static inline std::string deb_;
    static inline std::string build_report_;
};

TEST_F(DebPackage, ItsFieldsAreThoseOfTheProgram) {
    // Shell patterns, as fnmatch reads them.
    const struct {
        const char* field;
        // The pattern has to match the whole value: "0.1.0-1" fits "0.1.0-*" but "0.1.0" does not.
        // "?*" asks for at least one character, where "*" alone would accept an empty value.
        const char* pattern;
    } fields[] = {
        {"Package", "pathwick"},
        {"Version", "0.1.0-*"},
        {"Section", "utils"},
        {"Priority", "optional"},
        {"Maintainer", "?*<?*@?*>"},
        {"Description", "?*"},
        {"Depends", "*libqt6widgets6*"},
        {"Recommends", "qt6-wayland, xdg-utils, file"},
    };
    for (const auto& [field, pattern] : fields) {
        // Asked for a single field, dpkg-deb prints its value without the field name, so the
        // output can be matched directly.
        const CommandResult value = run({"dpkg-deb", "-f", deb_, field});
        ASSERT_EQ(value.status, 0) << describe(value);
        // The newline that ends the output would otherwise count as part of the value, and
        // "utils\n" does not match "utils".
        std::string text = value.out;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        EXPECT_EQ(fnmatch(pattern, text.c_str(), 0), 0)
            << field << " is '" << text << "', not like '" << pattern << "'";
    }
}

TEST_F(DebPackage, ItHoldsEveryFileOwnedByRootAndTheLauncherLink) {
    const CommandResult listing = run({"dpkg-deb", "-c", deb_});
    ASSERT_EQ(listing.status, 0) << describe(listing);
    const auto ends_with = [](const std::string& line, const std::string& end) {
        // The length check comes first because the unsigned subtraction would wrap on a line
        // shorter than `end`, and compare would then throw.
        return line.size() >= end.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    const auto listed = [&](const std::string& end) {
        for (const std::string& line : lines_of(listing.out))
            if (ends_with(line, end)) return true;
        return false;
    };
    for (const char* path :
         {"./usr/lib/pathwick/pathwick", "./usr/lib/pathwick/pathwick_icon.ico",
          "./usr/share/applications/pathwick.desktop",
          "./usr/share/pathwick/autostart/pathwick.desktop", "./usr/share/doc/pathwick/copyright",
          "./usr/share/doc/pathwick/changelog.Debian.gz", "./usr/share/man/man1/pathwick.1.gz",
          "./usr/share/icons/hicolor/16x16/apps/pathwick.png",
          "./usr/share/icons/hicolor/256x256/apps/pathwick.png",
          "./usr/share/kio/servicemenus/pathwick-note.desktop",
          "./usr/share/nemo/actions/pathwick-note.nemo_action",
          "./usr/share/pathwick/nautilus-scripts/Add pathwick Note"}) {
        // The path ends its line in the listing, and the space in front ties the match to the
        // start of the path.
        EXPECT_TRUE(listed(std::string(" ") + path)) << "the package lacks " << path;
    }
    // A link's line ends with its target, so link and target are matched together. From usr/bin
    // the target leads to usr/lib/pathwick/pathwick.
    EXPECT_TRUE(listed(" ./usr/bin/pathwick -> ../lib/pathwick/pathwick")) << listing.out;
    // Nautilus runs only the scripts it may execute.
    for (const std::string& line : lines_of(listing.out)) {
        // If no line matched, this loop would check nothing; the list above already requires the
        // script to be present.
        if (line.ends_with("/Add pathwick Note")) {
            // rfind with position 0 tries only the start of the line, where the listing puts the
            // mode.
            EXPECT_EQ(line.rfind("-rwxr-xr-x", 0), 0u) << line;
        }
    }
    for (const std::string& line : lines_of(listing.out))
        EXPECT_NE(line.find(" root/root "), std::string::npos) << "not owned by root: " << line;
}

TEST_F(DebPackage, ItsProgramIsStripped) {
    // Unpacking into the work directory gives the program as a plain file without installing the
    // package.
    const fs::path unpacked = home_->work_dir() / "unpacked";
    const CommandResult extract = run({"dpkg-deb", "-x", deb_, unpacked.string()});
    ASSERT_EQ(extract.status, 0) << describe(extract);
    const CommandResult kind =
        run({"file", "-b", (unpacked / "usr/lib/pathwick/pathwick").string()});
    // The comma matters: for an unstripped program `file` prints ", not stripped", which contains
    // "stripped" but not ", stripped".
    EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << kind.out;
}

TEST_F(DebPackage, LintianFindsNoError) {
    const CommandResult lintian =
        run({"lintian", "--display-info", "--fail-on", "error", deb_}, kLintianTime);
    // Printed before the checks, so that lintian's lesser findings show up even when the test
    // passes.
    std::cout << lintian.out << lintian.err;
    // Each error line becomes a failure of its own, while the status check below also catches a
    // lintian run that failed without printing one.
    for (const std::string& line : lines_of(lintian.out))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_EQ(lintian.status, 0) << describe(lintian);
}

}  // namespace
}  // namespace pathwick::testkit
