// QIcon needs a QGuiApplication, even only to read files. It runs on the
// offscreen platform, with HOME, the XDG folders and the working directory in
// a temporary folder, so that nothing of the user's is read or written.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <iostream>

namespace {

bool move_home_into(const QTemporaryDir& scratch) {
    const QDir root(scratch.path());
    const char* const folders[][2] = {{"HOME", "home"},
                                      {"XDG_CONFIG_HOME", "config"},
                                      {"XDG_DATA_HOME", "data"},
                                      {"XDG_CACHE_HOME", "cache"},
                                      {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, name] : folders) {
        if (!root.mkpath(name)) return false;
        qputenv(variable, root.filePath(name).toLocal8Bit());
    }
    QFile::setPermissions(root.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir::setCurrent(scratch.path());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir scratch;
    if (!scratch.isValid() || !move_home_into(scratch)) {
        std::cerr << "cannot set up a temporary home folder\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
