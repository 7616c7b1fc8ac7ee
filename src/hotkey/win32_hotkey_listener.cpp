#include "hotkey/win32_hotkey_listener.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <variant>

#include "hotkey/key_combination.h"

// The thread and its hand-shake use Win32 calls rather than std::thread: the
// win32 flavour of MinGW-w64's libstdc++ has no std::thread or std::mutex.
namespace pathwick::hotkey {
namespace {

// With no window given, a hotkey is identified by its thread and this id, so one constant serves a
// thread that registers a single hotkey.
constexpr int kHotkeyId = 1;

// unique_ptr skips its deleter for null, which is what CreateEventW and CreateThread return on
// failure.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Converts in two passes: the first call, given no buffer, returns the byte count and the second
// fills the string. Empty or failing input yields an empty string.
std::string utf8_from_wide(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The system's text for a GetLastError() code, without the trailing line break.
std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast of
    // &text. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed for
    // them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length == 0 ? "Windows error " + std::to_string(error)
                                      : utf8_from_wide(text, static_cast<int>(length));
    // The buffer belongs to the caller and comes from the local heap; if formatting failed, text
    // is still null and LocalFree does nothing.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

// The caller quotes the combination as the user wrote it; the reason goes
// inside a sentence, so the system's full stop goes.
HotkeyError registration_failure(DWORD error) {
    std::string message = system_message(error);
    while (!message.empty() && (message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED) {
        return HotkeyError("it is taken by another program (" + message + ")");
    }
    return HotkeyError("Windows refused to register it: " + message);
}

// The key that types the character in the current keyboard layout; its shift
// state is dropped, so "F" and "f" name the same key.
UINT virtual_key_for_character(char32_t code_point) {
    const auto no_key = [code_point] {
        return HotkeyError("no key on this keyboard types " + quoted(key_text(code_point)));
    };
    // The lookup takes one UTF-16 unit, so a larger code point would be cut to another character:
    // 0x1F600 would become 0xF600.
    if (code_point > 0xFFFF) throw no_key();
    const SHORT scan = VkKeyScanExW(static_cast<WCHAR>(code_point), GetKeyboardLayout(0));
    if (scan == -1) throw no_key();
    // The high byte holds the shift state. On a US layout "F" gives 0x0146 and "f" 0x0046; both
    // reduce to 0x46.
    return LOBYTE(scan);
}

UINT virtual_key_for_key(const Key& key) {
    if (const auto* named = std::get_if<NamedKey>(&key)) return virtual_key_for(*named);
    return virtual_key_for_character(std::get<char32_t>(key));
}

UINT modifiers_of(const KeyCombination& combination) {
    const Modifiers modifiers = combination.modifiers;
    return (modifiers.has(Modifier::ctrl) ? MOD_CONTROL : 0) |
           (modifiers.has(Modifier::alt) ? MOD_ALT : 0) |
           (modifiers.has(Modifier::shift) ? MOD_SHIFT : 0);
}

}  // namespace

// No default: the compiler names a key this switch forgets.
// clang-format off
unsigned virtual_key_for(NamedKey key) {
    switch (key) {
        case NamedKey::f1: return VK_F1;
        case NamedKey::f2: return VK_F2;
        case NamedKey::f3: return VK_F3;
        case NamedKey::f4: return VK_F4;
        case NamedKey::f5: return VK_F5;
        case NamedKey::f6: return VK_F6;
        case NamedKey::f7: return VK_F7;
        case NamedKey::f8: return VK_F8;
        case NamedKey::f9: return VK_F9;
        case NamedKey::f10: return VK_F10;
        case NamedKey::f11: return VK_F11;
        case NamedKey::f12: return VK_F12;
        case NamedKey::f13: return VK_F13;
        case NamedKey::f14: return VK_F14;
        case NamedKey::f15: return VK_F15;
        case NamedKey::f16: return VK_F16;
        case NamedKey::f17: return VK_F17;
        case NamedKey::f18: return VK_F18;
        case NamedKey::f19: return VK_F19;
        case NamedKey::f20: return VK_F20;
        case NamedKey::f21: return VK_F21;
        case NamedKey::f22: return VK_F22;
        case NamedKey::f23: return VK_F23;
        case NamedKey::f24: return VK_F24;
        case NamedKey::space: return VK_SPACE;
        case NamedKey::tab: return VK_TAB;
        case NamedKey::enter: return VK_RETURN;
        case NamedKey::esc: return VK_ESCAPE;
        case NamedKey::up: return VK_UP;
        case NamedKey::down: return VK_DOWN;
        case NamedKey::left: return VK_LEFT;
        case NamedKey::right: return VK_RIGHT;
        case NamedKey::home: return VK_HOME;
        case NamedKey::end: return VK_END;
        case NamedKey::page_up: return VK_PRIOR;
        case NamedKey::page_down: return VK_NEXT;
        case NamedKey::insert: return VK_INSERT;
        case NamedKey::delete_: return VK_DELETE;
    }
    // Only a value cast from outside the enum gets here.
    throw HotkeyError("no virtual key for NamedKey " + std::to_string(static_cast<int>(key)));
}
// clang-format on

// The thread that owns the registration. start() waits on `registered` until
// the thread has tried RegisterHotKey; stop() ends its message loop with WM_QUIT.
struct Win32HotkeyListener::MessageThread {
    UINT modifiers = 0;
    UINT virtual_key = 0;
    Callback on_press;
    Handle registered;
    // GetLastError() is kept per thread, so the message thread has to store its code here for
    // start() to read.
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
        // With a null window, WM_HOTKEY goes to the queue of the registering thread, so this call
        // has to be made on the thread that runs the loop below.
        const bool ok = RegisterHotKey(nullptr, kHotkeyId, modifiers | MOD_NOREPEAT, virtual_key);
        registration_error = ok ? ERROR_SUCCESS : GetLastError();
        // Signalled on success and failure alike; otherwise start() would wait forever after a
        // refusal.
        SetEvent(registered.get());
        if (!ok) return;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; either ends the loop and leads to
        // the unregistration.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_HOTKEY && message.wParam == kHotkeyId) on_press();
        }
        UnregisterHotKey(nullptr, kHotkeyId);
    }
};

// Defined here, where MessageThread is a complete type, as the unique_ptr member needs.
Win32HotkeyListener::Win32HotkeyListener() = default;

Win32HotkeyListener::~Win32HotkeyListener() {
    stop();
}

void Win32HotkeyListener::start(const KeyCombination& combination, Callback on_press) {
    if (thread_) throw HotkeyError("the hotkey listener is already listening; stop it first");
    auto thread = std::make_unique<MessageThread>();
    thread->virtual_key = virtual_key_for_key(combination.key);
    thread->modifiers = modifiers_of(combination);
    thread->on_press = std::move(on_press);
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
        WaitForSingleObject(thread->handle.get(), INFINITE);
        throw registration_failure(thread->registration_error);
    }
    thread_ = std::move(thread);
}

void Win32HotkeyListener::stop() {
    if (!thread_) return;
    PostThreadMessageW(thread_->id, WM_QUIT, 0, 0);
    // The thread uses the MessageThread until it exits, so it is freed only after this wait, which
    // also covers a callback in progress.
    WaitForSingleObject(thread_->handle.get(), INFINITE);
    thread_.reset();
}

// The X11 listener's source defines this same function, so a program links only one of the two.
std::unique_ptr<HotkeyListener> make_platform_listener() {
    return std::make_unique<Win32HotkeyListener>();
}

}  // namespace pathwick::hotkey
