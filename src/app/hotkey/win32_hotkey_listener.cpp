/*
 * Holds one system-wide key combination through RegisterHotKey and runs a callback on a thread
 * made for that purpose. start() turns the text into a virtual key and modifier bits, gives them
 * to a MessageThread and blocks until that thread has tried to register, so a refusal reaches the
 * caller as an exception. thread_ is set only after success and thus doubles as the listening
 * flag. stop() ends the message loop and joins the thread before freeing what it uses. The
 * callback runs on the message thread, so it must not call stop(), which would wait for itself.
 */
#include "app/hotkey/win32_hotkey_listener.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <charconv>
#include <utility>

#include "app/hotkey/key_combination.h"

// The thread and its hand-shake use Win32 calls rather than std::thread: the
// win32 flavour of MinGW-w64's libstdc++ has no std::thread or std::mutex.
namespace pathwick::hotkey {
namespace {

constexpr int kHotkeyId = 1;

// Names match exactly, in lower case. Function keys are absent because virtual_key_for_name()
// computes them.
constexpr std::array<std::pair<std::string_view, unsigned>, 14> kNamedVirtualKeys = {{
    {"space", VK_SPACE},
    {"tab", VK_TAB},
    {"enter", VK_RETURN},
    {"esc", VK_ESCAPE},
    {"up", VK_UP},
    {"down", VK_DOWN},
    {"left", VK_LEFT},
    {"right", VK_RIGHT},
    {"home", VK_HOME},
    {"end", VK_END},
    {"page_up", VK_PRIOR},
    {"page_down", VK_NEXT},
    {"insert", VK_INSERT},
    {"delete", VK_DELETE},
}};

// A null Handle means no handle, which fits CreateEventW and CreateThread: both return null on
// failure, and unique_ptr does not call the closer for null.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string utf8_from_wide(const wchar_t* text, int length) {
    // The first call only measures. Because the length is passed explicitly, no terminator is
    // counted and the string gets exactly the converted bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The system's text for a GetLastError() code, without the trailing line break.
std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length == 0 ? "Windows error " + std::to_string(error)
                                      : utf8_from_wide(text, static_cast<int>(length));
    // FormatMessageW allocated this buffer, so LocalFree must release it, after the text has been
    // copied. On failure the pointer is still null, which LocalFree accepts.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

HotkeyError registration_failure(const std::string& combination, DWORD error) {
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED) {
        return HotkeyError("the combination " + quoted(combination) +
                           " is taken by another program (" + system_message(error) + ")");
    }
    return HotkeyError("Windows refused to register " + quoted(combination) + ": " +
                       system_message(error));
}

// The key that types the character in the current keyboard layout; its shift
// state is dropped, so "F" and "f" name the same key.
UINT virtual_key_for_character(const KeyCombination& combination) {
    const char32_t code_point = character_code_point(combination);
    // VkKeyScanExW takes a single UTF-16 unit, so a character beyond 0xFFFF would be cut to a
    // different one by the cast.
    if (code_point > 0xFFFF) {
        throw HotkeyError("no key on this keyboard types " + quoted(combination.key));
    }
    // The low byte is the virtual key and the high byte the shift state. On a US layout "f" gives
    // 0x0046 and "F" gives 0x0146; both end as 0x46.
    const SHORT scan = VkKeyScanExW(static_cast<WCHAR>(code_point), GetKeyboardLayout(0));
    if (scan == -1) throw HotkeyError("no key on this keyboard types " + quoted(combination.key));
    return LOBYTE(scan);
}

UINT virtual_key_for(const KeyCombination& combination) {
    if (!combination.key_is_named) return virtual_key_for_character(combination);
    const auto virtual_key = virtual_key_for_name(combination.key);
    if (!virtual_key) throw HotkeyError("unknown key name " + quoted(combination.key));
    return *virtual_key;
}

UINT modifiers_of(const KeyCombination& combination) {
    return (combination.ctrl ? MOD_CONTROL : 0) | (combination.alt ? MOD_ALT : 0) |
           (combination.shift ? MOD_SHIFT : 0);
}

}  // namespace

std::optional<unsigned> virtual_key_for_name(std::string_view name) {
    for (const auto& [known_name, virtual_key] : kNamedVirtualKeys) {
        if (name == known_name) return virtual_key;
    }
    // Accepts "f" plus one or two characters. A leading zero is turned away here because
    // from_chars would read "f01" as 1.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f' || name[1] == '0') return std::nullopt;
    unsigned number = 0;
    const auto parsed = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    // The whole rest must be digits: for "f1x" parsing stops at the "x", short of the end, and the
    // name is rejected.
    if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size()) return std::nullopt;
    if (number < 1 || number > 24) return std::nullopt;
    // The function key codes are consecutive: "f12" gives 0x70 + 11 = 0x7B.
    return VK_F1 + (number - 1);
}

// The thread that owns the registration. start() waits on `registered` until
// the thread has tried RegisterHotKey; stop() ends its message loop with WM_QUIT.
struct Win32HotkeyListener::MessageThread {
    UINT modifiers = 0;
    UINT virtual_key = 0;
    Callback on_press;
    Handle registered;
    DWORD registration_error = ERROR_SUCCESS;
    Handle handle;
    DWORD id = 0;

    static DWORD WINAPI run(LPVOID self) {
        static_cast<MessageThread*>(self)->listen();
        return 0;
    }

    void listen() {
        MSG message;
        // Creates the thread's message queue before start() returns, so that a
        // WM_QUIT posted by an immediate stop() is not lost.
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // With no window given, WM_HOTKEY goes to the queue of the registering thread, so this
        // call, the loop and UnregisterHotKey must share one thread. MOD_NOREPEAT keeps a held key
        // from firing repeatedly.
        const bool ok = RegisterHotKey(nullptr, kHotkeyId, modifiers | MOD_NOREPEAT, virtual_key);
        // GetLastError() is kept per thread, so the code is stored here for start() to read from
        // its own thread.
        registration_error = ok ? ERROR_SUCCESS : GetLastError();
        SetEvent(registered.get());
        if (!ok) return;
        // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_HOTKEY && message.wParam == kHotkeyId) on_press();
        }
        UnregisterHotKey(nullptr, kHotkeyId);
    }
};

Win32HotkeyListener::Win32HotkeyListener() = default;

Win32HotkeyListener::~Win32HotkeyListener() {
    stop();
}

void Win32HotkeyListener::start(const std::string& combination, Callback on_press) {
    if (thread_) throw HotkeyError("the hotkey listener is already listening; stop it first");
    const KeyCombination parsed = parse_combination(combination);
    auto thread = std::make_unique<MessageThread>();
    thread->virtual_key = virtual_key_for(parsed);
    thread->modifiers = modifiers_of(parsed);
    thread->on_press = std::move(on_press);
    // Manual reset and initially unset, so the wait in start() succeeds even when the thread
    // signals first.
    thread->registered.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!thread->registered)
        throw HotkeyError("cannot start the hotkey thread: " + system_message(GetLastError()));
    thread->handle.reset(
        CreateThread(nullptr, 0, &MessageThread::run, thread.get(), 0, &thread->id));
    if (!thread->handle) {
        throw HotkeyError("cannot start the hotkey thread: " + system_message(GetLastError()));
    }
    WaitForSingleObject(thread->registered.get(), INFINITE);
    if (thread->registration_error != ERROR_SUCCESS) {
        // The thread may still be returning from listen(), and it uses the MessageThread that the
        // throw below destroys.
        WaitForSingleObject(thread->handle.get(), INFINITE);
        throw registration_failure(combination, thread->registration_error);
    }
    thread_ = std::move(thread);
}

void Win32HotkeyListener::stop() {
    if (!thread_) return;
    PostThreadMessageW(thread_->id, WM_QUIT, 0, 0);
    // Once this wait ends no callback can be running or still come, so the callback and handles
    // can be freed.
    WaitForSingleObject(thread_->handle.get(), INFINITE);
    thread_.reset();
}

std::unique_ptr<HotkeyListener> make_platform_listener() {
    return std::make_unique<Win32HotkeyListener>();
}

}  // namespace pathwick::hotkey
