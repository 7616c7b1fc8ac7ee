// QIcon needs a QGuiApplication, even only to read files. It runs on the
// offscreen platform, with HOME, the XDG folders and the working directory in
// a temporary folder, so that nothing of the user's is read or written.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <exception>
#include <iostream>
#include <optional>

#include "support/temp_home.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<pathwick::testkit::TempHome> home;
    try {
        home.emplace();
    } catch (const std::exception& error) {
        std::cerr << "cannot set up a temporary home folder: " << error.what() << "\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
