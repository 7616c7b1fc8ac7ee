#include <exception>
#include <iostream>

#include "app/pathwick_app.h"

int main() {
    try {
        pathwick::PathWickApp app;
        return app.run();
    } catch (const std::exception& error) {
        // Start-up failed: one line naming what, and no window or tray icon left behind.
        std::cerr << "pathwick: " << error.what() << std::endl;
        return 1;
    }
}
