// Part of the Windows build, run under wine by CTest. Checks the Windows
// backend's key mapping against the virtual-key codes Windows documents, for
// every named key of the notation. Exits non-zero on a mismatch.
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "hotkey/hotkey_error.h"
#include "hotkey/key_combination.h"
#include "hotkey/win32_hotkey_listener.h"

namespace {

struct KeyNameCase {
    const char* name;
    // nullopt: the notation has no key of that name.
    std::optional<unsigned> virtual_key;
};

// The codes as Windows documents them (winuser.h), written out here so that a
// slip in the mapping does not check itself.
constexpr KeyNameCase kKeyNames[] = {
    {.name = "f1", .virtual_key = 0x70},
    {.name = "f2", .virtual_key = 0x71},
    {.name = "f3", .virtual_key = 0x72},
    {.name = "f4", .virtual_key = 0x73},
    {.name = "f5", .virtual_key = 0x74},
    {.name = "f6", .virtual_key = 0x75},
    {.name = "f7", .virtual_key = 0x76},
    {.name = "f8", .virtual_key = 0x77},
    {.name = "f9", .virtual_key = 0x78},
    {.name = "f10", .virtual_key = 0x79},
    {.name = "f11", .virtual_key = 0x7A},
    {.name = "f12", .virtual_key = 0x7B},
    {.name = "f13", .virtual_key = 0x7C},
    {.name = "f14", .virtual_key = 0x7D},
    {.name = "f15", .virtual_key = 0x7E},
    {.name = "f16", .virtual_key = 0x7F},
    {.name = "f17", .virtual_key = 0x80},
    {.name = "f18", .virtual_key = 0x81},
    {.name = "f19", .virtual_key = 0x82},
    {.name = "f20", .virtual_key = 0x83},
    {.name = "f21", .virtual_key = 0x84},
    {.name = "f22", .virtual_key = 0x85},
    {.name = "f23", .virtual_key = 0x86},
    {.name = "f24", .virtual_key = 0x87},
    {.name = "space", .virtual_key = 0x20},
    {.name = "tab", .virtual_key = 0x09},
    {.name = "enter", .virtual_key = 0x0D},
    {.name = "esc", .virtual_key = 0x1B},
    {.name = "up", .virtual_key = 0x26},
    {.name = "down", .virtual_key = 0x28},
    {.name = "left", .virtual_key = 0x25},
    {.name = "right", .virtual_key = 0x27},
    {.name = "home", .virtual_key = 0x24},
    {.name = "end", .virtual_key = 0x23},
    {.name = "page_up", .virtual_key = 0x21},
    {.name = "page_down", .virtual_key = 0x22},
    {.name = "insert", .virtual_key = 0x2D},
    {.name = "delete", .virtual_key = 0x2E},
    {.name = "f0", .virtual_key = std::nullopt},
    {.name = "f25", .virtual_key = std::nullopt},
    {.name = "F5", .virtual_key = std::nullopt},
    {.name = "f1x", .virtual_key = std::nullopt},
    {.name = "pageup", .virtual_key = std::nullopt},
    {.name = "", .virtual_key = std::nullopt},
};

std::string shown(const std::optional<unsigned>& virtual_key) {
    return virtual_key ? std::to_string(*virtual_key) : "none";
}

// The virtual key of the named key the parser reads from `name`; nullopt when
// it reads none (an error, or a character key).
std::optional<unsigned> virtual_key_of_name(const char* name) {
    using namespace pathwick::hotkey;
    try {
        const KeyCombination combination = parse_combination(name);
        if (const auto* named = std::get_if<NamedKey>(&combination.key)) {
            return virtual_key_for(*named);
        }
    } catch (const HotkeyError&) {
    }
    return std::nullopt;
}

}  // namespace

int main() {
    int failures = 0;
    for (const auto& [name, expected] : kKeyNames) {
        const auto found = virtual_key_of_name(name);
        if (found != expected) {
            std::printf("key \"%s\": virtual key %s, expected %s\n", name, shown(found).c_str(),
                        shown(expected).c_str());
            ++failures;
        }
    }
    std::printf("%d mismatches\n", failures);
    return failures == 0 ? 0 : 1;
}
