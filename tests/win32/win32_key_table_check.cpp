// Built with MinGW-w64 by the tests in this folder; runs under Wine where Wine
// is installed. Checks the Windows backend's key-name table against the
// virtual-key codes Windows documents, for every name the notation accepts.
// No GoogleTest: there is none for MinGW here. Exits non-zero on a mismatch.
#include <cstdio>
#include <optional>
#include <string>

#include "app/hotkey/hotkey_listener.h"
#include "app/hotkey/key_combination.h"
#include "app/hotkey/win32_hotkey_listener.h"

namespace {

struct NamedKey {
    const char* name;
    std::optional<unsigned> virtual_key;
};

// The codes as Windows documents them (winuser.h), written out here so that a
// slip in the table does not check itself.
constexpr NamedKey kNamedKeys[] = {
    {"f1", 0x70},         {"f2", 0x71},          {"f9", 0x78},
    {"f10", 0x79},        {"f12", 0x7B},         {"f13", 0x7C},
    {"f20", 0x83},        {"f24", 0x87},         {"space", 0x20},
    {"tab", 0x09},        {"enter", 0x0D},       {"esc", 0x1B},
    {"up", 0x26},         {"down", 0x28},        {"left", 0x25},
    {"right", 0x27},      {"home", 0x24},        {"end", 0x23},
    {"page_up", 0x21},    {"page_down", 0x22},   {"insert", 0x2D},
    {"delete", 0x2E},     {"f0", std::nullopt},  {"f25", std::nullopt},
    {"F5", std::nullopt}, {"f1x", std::nullopt}, {"pageup", std::nullopt},
    {"", std::nullopt},
};

std::string shown(const std::optional<unsigned>& virtual_key) {
    return virtual_key ? std::to_string(*virtual_key) : "none";
}

}  // namespace

int main() {
    using namespace pathwick::hotkey;
    int failures = 0;
    for (const auto& [name, expected] : kNamedKeys) {
        const auto found = virtual_key_for_name(name);
        if (found != expected) {
            std::printf("key \"%s\": virtual key %s, expected %s\n", name, shown(found).c_str(),
                        shown(expected).c_str());
            ++failures;
        }
        // Every name with a virtual key is one the parser accepts, and the other way round.
        bool parsed = false;
        try {
            parsed = parse_combination(name).key_is_named;
        } catch (const HotkeyError&) {
        }
        if (parsed != expected.has_value()) {
            std::printf("key \"%s\": the parser %s it\n", name, parsed ? "accepts" : "rejects");
            ++failures;
        }
    }
    std::printf("%d mismatches\n", failures);
    return failures == 0 ? 0 : 1;
}
