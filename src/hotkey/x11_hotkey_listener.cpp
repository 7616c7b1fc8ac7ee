/*
 * Listens for one key combination on an X display and calls back from a thread of its own. start()
 * fills a Session in a fixed order: connection, root window, keycode and modifier bits, grabs,
 * callback and, last, the thread, since each step uses what the earlier ones stored. The thread
 * then alternates between draining queued events through X11PressFilter and sleeping in poll() on
 * the X connection and a wake-up pipe. Destroying the Session undoes all of it, both for stop()
 * and for a start() that throws half way.
 */
#include "hotkey/x11_hotkey_listener.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace pathwick::hotkey {
namespace {

// xcb hands out replies, events and keycode lists allocated with malloc.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    // xcb_connect returns an object even when connecting fails, and that one has to be released
    // with xcb_disconnect too.
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// X has no dedicated Alt bit; Alt is Mod1 in every common keymap.
constexpr std::uint16_t kAltMask = XCB_MOD_MASK_1;
// The bits compared on a press. CapsLock (0x02) and the NumLock bit are left out, so their state
// cannot make a press look like another combination.
constexpr std::uint16_t kCombinationMask = XCB_MOD_MASK_CONTROL | kAltMask | XCB_MOD_MASK_SHIFT;
// The X protocol's Access error, the answer to a key grab that conflicts with another client's.
constexpr std::uint8_t kBadAccess = 10;

// No default: the compiler names a key this switch forgets.
// clang-format off
std::uint32_t keysym_for(NamedKey key) {
    switch (key) {
        case NamedKey::f1: return XK_F1;
        case NamedKey::f2: return XK_F2;
        case NamedKey::f3: return XK_F3;
        case NamedKey::f4: return XK_F4;
        case NamedKey::f5: return XK_F5;
        case NamedKey::f6: return XK_F6;
        case NamedKey::f7: return XK_F7;
        case NamedKey::f8: return XK_F8;
        case NamedKey::f9: return XK_F9;
        case NamedKey::f10: return XK_F10;
        case NamedKey::f11: return XK_F11;
        case NamedKey::f12: return XK_F12;
        case NamedKey::f13: return XK_F13;
        case NamedKey::f14: return XK_F14;
        case NamedKey::f15: return XK_F15;
        case NamedKey::f16: return XK_F16;
        case NamedKey::f17: return XK_F17;
        case NamedKey::f18: return XK_F18;
        case NamedKey::f19: return XK_F19;
        case NamedKey::f20: return XK_F20;
        case NamedKey::f21: return XK_F21;
        case NamedKey::f22: return XK_F22;
        case NamedKey::f23: return XK_F23;
        case NamedKey::f24: return XK_F24;
        case NamedKey::space: return XK_space;
        case NamedKey::tab: return XK_Tab;
        case NamedKey::enter: return XK_Return;
        case NamedKey::esc: return XK_Escape;
        case NamedKey::up: return XK_Up;
        case NamedKey::down: return XK_Down;
        case NamedKey::left: return XK_Left;
        case NamedKey::right: return XK_Right;
        case NamedKey::home: return XK_Home;
        case NamedKey::end: return XK_End;
        case NamedKey::page_up: return XK_Page_Up;
        case NamedKey::page_down: return XK_Page_Down;
        case NamedKey::insert: return XK_Insert;
        case NamedKey::delete_: return XK_Delete;
    }
    // Only a value cast from outside the enum gets here.
    throw HotkeyError("no X keysym for NamedKey " + std::to_string(static_cast<int>(key)));
}
// clang-format on

// Upper-case Latin-1 letters sit 0x20 below their lower-case forms (× and ÷ are
// no letters); a grab needs the keysym of the key's unshifted level.
char32_t latin1_lower_case(char32_t code_point) {
    // Ä (0xC4) becomes ä (0xE4), while ß (0xDF) lies just past the range and stays as it is. Code
    // points above Latin-1 also come back unchanged.
    const bool ascii_upper = code_point >= U'A' && code_point <= U'Z';
    const bool latin1_upper = code_point >= 0xC0 && code_point <= 0xDE && code_point != 0xD7;
    return ascii_upper || latin1_upper ? code_point + 0x20 : code_point;
}

// A null display name makes xcb read DISPLAY, which also supplies the screen number: ":0.1" gives
// 1. The environment is read again here only to word the error.
Connection connect_to_display(int& screen_number) {
    Connection connection(xcb_connect(nullptr, &screen_number));
    if (xcb_connection_has_error(connection.get()) != 0) {
        const char* display = std::getenv("DISPLAY");
        throw HotkeyError(display == nullptr || *display == '\0'
                              ? "there is no X11 display: DISPLAY is not set"
                              : "there is no X11 display at DISPLAY=" + std::string(display));
    }
    return connection;
}

xcb_window_t root_window(xcb_connection_t* connection, int screen_number) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // `rem` counts the screens left, the current one included. With two screens, number 1 takes
    // one step and leaves rem at 1; number 2 would run out at 0 and is reported below.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        throw HotkeyError("the X11 display has no screen " + std::to_string(screen_number));
    }
    return screens.data->root;
}

// All keycodes that carry `keysym`; the list xcb returns ends with XCB_NO_SYMBOL.
std::vector<xcb_keycode_t> keycodes_for(xcb_key_symbols_t* symbols, std::uint32_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    const XcbPointer<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, keysym));
    // xcb returns null when no key carries the keysym; the result is then an empty vector, which
    // callers have to check for.
    for (const xcb_keycode_t* code = list.get(); code != nullptr && *code != XCB_NO_SYMBOL;
         ++code) {
        keycodes.push_back(*code);
    }
    return keycodes;
}

// The modifier bit that a key carrying `keysym` sets (Num_Lock is Mod2 on most
// keymaps, but nothing promises that); 0 when no modifier holds it.
std::uint16_t modifier_mask_holding(xcb_connection_t* connection, xcb_key_symbols_t* symbols,
                                    std::uint32_t keysym) {
    const auto keycodes = keycodes_for(symbols, keysym);
    const XcbPointer<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    // A failed request counts as "no modifier". lock_variants then merely yields fewer masks, so
    // the hotkey can still be grabbed.
    if (!mapping || keycodes.empty()) return 0;
    const xcb_keycode_t* modifier_keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int per_modifier = mapping->keycodes_per_modifier;
    // The reply is a flat table of eight rows, Shift, Lock, Control and Mod1 to Mod5, with
    // `per_modifier` slots each; unused slots hold 0. With four slots per row, a match in slots 16
    // to 19 is row 4, Mod2, and returns 1 << 4 = 0x10.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < per_modifier; ++i) {
            const xcb_keycode_t code = modifier_keys[modifier * per_modifier + i];
            if (code != 0 && std::ranges::find(keycodes, code) != keycodes.end()) {
                return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

std::uint16_t modifiers_of(const KeyCombination& combination) {
    const Modifiers modifiers = combination.modifiers;
    return static_cast<std::uint16_t>((modifiers.has(Modifier::ctrl) ? XCB_MOD_MASK_CONTROL : 0) |
                                      (modifiers.has(Modifier::alt) ? kAltMask : 0) |
                                      (modifiers.has(Modifier::shift) ? XCB_MOD_MASK_SHIFT : 0));
}

// A passive grab matches the modifier state exactly, so CapsLock and NumLock
// each need a grab of their own.
std::vector<std::uint16_t> lock_variants(std::uint16_t modifiers, std::uint16_t num_lock_mask) {
    // Ctrl+Alt is 0x0C; with NumLock on 0x10 this gives 0x0C, 0x0E, 0x1C and 0x1E. With a NumLock
    // mask of 0 the last two repeat the first two and are dropped, leaving 0x0C and 0x0E.
    std::vector<std::uint16_t> variants;
    for (const std::uint16_t locks :
         {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, num_lock_mask,
          static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask)}) {
        const auto variant = static_cast<std::uint16_t>(modifiers | locks);
        if (std::ranges::find(variants, variant) == variants.end()) variants.push_back(variant);
    }
    return variants;
}

// Wakes the listening thread out of poll(): stop() writes one byte.
class WakePipe {
  public:
    WakePipe() {
        // O_CLOEXEC keeps both ends from leaking into programs that this process starts.
        if (pipe2(fds_.data(), O_CLOEXEC) != 0) {
            throw HotkeyError(std::string("cannot create the hotkey thread's wake-up pipe: ") +
                              std::strerror(errno));
        }
    }
    ~WakePipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int read_end() const { return fds_[0]; }
    // The byte is never read, so the pipe stays readable: poll() returns whether the wake-up comes
    // before it or while it waits. A write interrupted by a signal is repeated, as a lost byte
    // would leave the thread asleep.
    void wake() const {
        const char byte = 1;
        while (write(fds_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

  private:
    std::array<int, 2> fds_{};
};

// The key events of `keycode`, the ones the press filter looks at.
std::optional<X11KeyEvent> key_event_of(const xcb_generic_event_t* event, xcb_keycode_t keycode) {
    if (event == nullptr) return std::nullopt;
    // The top bit only marks events that a client sent with SendEvent; without it 0x82 reads as 2,
    // a key press. X errors have type 0 and drop out at the next test.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return std::nullopt;
    // Press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->detail != keycode) return std::nullopt;
    return X11KeyEvent{type == XCB_KEY_PRESS, key->detail, key->state, key->time};
}

}  // namespace

bool X11PressFilter::is_new_press(const X11KeyEvent& event, const X11KeyEvent* next) {
    if (event.keycode != keycode_) return false;
    if (!event.is_press) {
        // Holding the key yields, say, a release and a press both stamped 500. The release sees
        // that press as `next` and leaves key_down_ true, so the press is then not new. With no
        // matching `next` the release counts as real and the following press can fire.
        const bool repeated = next != nullptr && next->is_press && next->keycode == keycode_ &&
                              next->time == event.time;
        key_down_ = repeated;
        return false;
    }
    // The key is marked down even when the modifiers do not match, so adding the missing modifier
    // during a hold does not fire. For Ctrl with CapsLock and Mod2 on, state 0x16 & 0x0D leaves
    // 0x04, which equals the stored Ctrl bit.
    const bool was_down = std::exchange(key_down_, true);
    return !was_down && (event.state & kCombinationMask) == modifiers_;
}

std::uint32_t keysym_for_key(const KeyCombination& combination) {
    if (const auto* named = std::get_if<NamedKey>(&combination.key)) return keysym_for(*named);
    const char32_t code_point = latin1_lower_case(std::get<char32_t>(combination.key));
    // "F" gives 0x66, its lower-case code point; "€" (U+20AC) gives 0x010020AC.
    return code_point <= 0xFF ? code_point : 0x01000000 + code_point;
}

// Everything between start() and stop(). Destroying it joins the thread (stop()
// has woken it), releases the grab and closes the connection, so every way out
// of start() and stop() leaves nothing grabbed.
struct X11HotkeyListener::Session {
    Connection connection;
    xcb_window_t root = XCB_NONE;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    std::uint16_t num_lock_mask = 0;
    // Masks the server has granted and not yet been asked to release. Empty means that there is
    // nothing to undo.
    std::vector<std::uint16_t> grabbed_variants;
    WakePipe wake_pipe;
    Callback on_press;
    // A placeholder until look_up_key() knows the keycode and modifiers.
    X11PressFilter press_filter{0, 0};
    std::thread thread;

    ~Session() {
        // There is no thread yet when start() failed early. Otherwise the wake-up must come before
        // join(), since poll() waits without a timeout, and join() before ungrab_all(), so that
        // the thread no longer uses the connection while the grabs are released.
        if (thread.joinable()) {
            wake_pipe.wake();
            thread.join();
        }
        ungrab_all();
    }

    void look_up_key(const KeyCombination& combination);
    void grab();
    void ungrab_all();
    void listen();
    void dispatch_queued_events();
};

// Needs the connection, and sets the fields that grab() and the event filter work with.
void X11HotkeyListener::Session::look_up_key(const KeyCombination& combination) {
    const KeySymbols symbols(xcb_key_symbols_alloc(connection.get()));
    if (!symbols) throw HotkeyError("cannot read the X11 keyboard mapping");
    const auto keycodes = keycodes_for(symbols.get(), keysym_for_key(combination));
    if (keycodes.empty()) {
        throw HotkeyError("no key on this keyboard types " + quoted(key_text(combination.key)));
    }
    // When several keys carry the keysym, only the first keycode is grabbed; the others do not
    // trigger the hotkey.
    keycode = keycodes.front();
    modifiers = modifiers_of(combination);
    press_filter = X11PressFilter(keycode, modifiers);
    num_lock_mask = modifier_mask_holding(connection.get(), symbols.get(), XK_Num_Lock);
}

// All variants or none: each request is checked before the next is sent, and `root`, `keycode` and
// the masks must already be set.
void X11HotkeyListener::Session::grab() {
    for (const std::uint16_t variant : lock_variants(modifiers, num_lock_mask)) {
        // The asynchronous modes let keyboard and pointer events flow on while the grab is active;
        // synchronous ones would freeze them until the client allowed more.
        const auto cookie = xcb_grab_key_checked(connection.get(), 1, root, variant, keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        const XcbPointer<xcb_generic_error_t> error(xcb_request_check(connection.get(), cookie));
        if (error) {
            // If the third variant is refused, the first two are released here, before the error
            // is reported. The Session's destructor then finds the list empty.
            ungrab_all();
            if (error->error_code == kBadAccess) {
                throw HotkeyError("it is taken by another program");
            }
            throw HotkeyError("the X server refused to grab it (X error " +
                              std::to_string(error->error_code) + ")");
        }
        grabbed_variants.push_back(variant);
    }
}

void X11HotkeyListener::Session::ungrab_all() {
    // Besides saving the round trip, this keeps a Session whose connection was never made from
    // using a null pointer, as when connect_to_display() throws.
    if (grabbed_variants.empty()) return;
    for (const std::uint16_t variant : grabbed_variants) {
        xcb_ungrab_key(connection.get(), keycode, root, variant);
    }
    grabbed_variants.clear();
    // A round trip: once it returns the server has released the grab, so a new
    // listener (ours or another program's) can take the combination at once.
    const XcbPointer<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(
        connection.get(), xcb_get_input_focus(connection.get()), nullptr));
}

void X11HotkeyListener::Session::listen() {
    const int connection_fd = xcb_get_file_descriptor(connection.get());
    for (;;) {
        // xcb may already hold events read along with an earlier reply: poll()
        // would not report those.
        dispatch_queued_events();
        // A broken connection would keep its descriptor ready, and the loop would spin without
        // this exit.
        if (xcb_connection_has_error(connection.get()) != 0) return;
        std::array<pollfd, 2> fds{{{connection_fd, POLLIN, 0}, {wake_pipe.read_end(), POLLIN, 0}}};
        // After an interrupted poll() both `revents` are still 0 from the initialiser, so the loop
        // simply goes round again.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        // Any condition on the pipe ends the thread. Activity on the connection needs no test, as
        // the next round drains it.
        if (fds[1].revents != 0) return;
    }
}

// Returns once xcb has no further event at hand; it does not wait for one.
void X11HotkeyListener::Session::dispatch_queued_events() {
    XcbPointer<xcb_generic_event_t> event(xcb_poll_for_event(connection.get()));
    while (event) {
        // One event ahead, so that the filter sees a repeat's release and press together.
        XcbPointer<xcb_generic_event_t> next(xcb_poll_for_event(connection.get()));
        const auto key_event = key_event_of(event.get(), keycode);
        // An event of another key, or none at all, reaches the filter as a null `next`, so a
        // release before it counts as a real one.
        const auto next_key_event = key_event_of(next.get(), keycode);
        if (key_event &&
            press_filter.is_new_press(*key_event, next_key_event ? &*next_key_event : nullptr)) {
            // Runs in this loop, so a slow callback delays later events and also makes stop()
            // wait.
            on_press();
        }
        event = std::move(next);
    }
}

X11HotkeyListener::X11HotkeyListener() = default;

X11HotkeyListener::~X11HotkeyListener() {
    stop();
}

void X11HotkeyListener::start(const KeyCombination& combination, Callback on_press) {
    // Replacing a running Session here would silently drop the combination it holds.
    if (session_) throw HotkeyError("the hotkey listener is already listening; stop it first");
    int screen_number = 0;
    auto session = std::make_unique<Session>();
    session->connection = connect_to_display(screen_number);
    session->root = root_window(session->connection.get(), screen_number);
    session->look_up_key(combination);
    session->grab();
    // Set before the thread exists, because the thread reads it without a lock.
    session->on_press = std::move(on_press);
    // The thread refers to the Session object itself, whose address stays the same when the owning
    // pointer moves into session_ below.
    Session& running = *session;
    try {
        session->thread = std::thread([&running] { running.listen(); });
    } catch (const std::system_error& error) {
        throw HotkeyError(std::string("cannot start the hotkey thread: ") + error.what());
    }
    // Reached only when everything worked. After a throw above, session_ is still null and start()
    // can be tried again.
    session_ = std::move(session);
}

void X11HotkeyListener::stop() {
    // Blocks until the thread has ended. On a listener that is not listening this does nothing, so
    // repeated calls and the destructor's call are fine.
    session_.reset();
}

std::unique_ptr<HotkeyListener> make_platform_listener() {
    return std::make_unique<X11HotkeyListener>();
}

}  // namespace pathwick::hotkey
