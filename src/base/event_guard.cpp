/*
 * Prints an exception caught at the edge of the event loop to standard error, with the place it
 * came from.
 */
#include "base/event_guard.h"

#include <iostream>
#include <string>

namespace pathwick {
namespace {

// Keeps a message with line breaks to one line.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

void report_uncaught(const char* where, const std::exception& error) {
    std::cerr << "pathwick: error in " << where << ": " << one_line(error.what()) << std::endl;
}

void report_uncaught(const char* where) {
    std::cerr << "pathwick: error in " << where << ": unknown error" << std::endl;
}

}  // namespace pathwick
