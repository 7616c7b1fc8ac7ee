/*
 * Prints the message to std::cerr behind the program's name.
 */
#include "app/process/startup_error.h"

#include <iostream>

namespace pathwick {

void report_startup_error(const std::string& message) {
    std::cerr << "pathwick: " << message << std::endl;
}

}  // namespace pathwick
