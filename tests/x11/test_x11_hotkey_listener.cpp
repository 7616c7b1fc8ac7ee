// The X11 hotkey backend on an Xvfb of each test's own, with key presses sent
// by xdotool (XTest), as the X server would deliver real ones.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hotkey/key_combination.h"
#include "hotkey/x11_hotkey_listener.h"
#include "press_counter.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"
#include "support/x_display_session.h"

namespace pathwick::hotkey {
namespace {

using namespace std::chrono_literals;
using testkit::PressCounter;

// The same hotkey in three forms: text for the parser and the press table, the parsed value for
// start(), and the X modifier mask that grab_f() and the press filter take. A change to one has to
// reach the others, and the "ctrl+shift+f" strings that the tests give to xdotool.
constexpr const char* kCombinationText = "<ctrl>+<shift>+f";
const KeyCombination kCombination = parse_combination(kCombinationText);
constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// A press that must not call back has no event to wait for. X delivers a grabbed
// press in well under a millisecond, so this leaves a wide margin.
constexpr auto kSettleTime = 200ms;

// Runs `action` and looks for `fragment` anywhere in the error's text, so the wording around it
// may change freely. Both failures are non-fatal and the calling test goes on. An exception of
// another type passes through to gtest, which fails the test.
void expect_hotkey_error(const std::function<void()>& action, const std::string& fragment) {
    try {
        action();
        ADD_FAILURE() << "no HotkeyError; expected one mentioning \"" << fragment << "\"";
    } catch (const HotkeyError& error) {
        EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
}

// Characters up to U+00FF have their own code as keysym; others have 0x01000000 plus the code
// point, so "€" (U+20AC) becomes 0x010020AC. "F" and "É" must give the lower-case keysym, while
// "Ж" keeps its capital's code, 0x0416. "×" and "ÿ" sit at the edges of such case mapping: the one
// has no lower case, the other is lower case already. Names count with or without angle brackets.
TEST(X11KeysymTest, KeysAndTheirKeysyms) {
    const struct {
        const char* key;
        std::uint32_t keysym;
    } cases[] = {
        {"f", XK_f},           {"F", XK_f},
        {"1", XK_1},           {"é", XK_eacute},
        {"É", XK_eacute},      {"×", XK_multiply},
        {"ÿ", XK_ydiaeresis},  {"€", 0x010020AC},
        {"Ж", 0x01000416},     {"f1", XK_F1},
        {"f13", XK_F13},       {"<f24>", XK_F24},
        {"space", XK_space},   {"tab", XK_Tab},
        {"enter", XK_Return},  {"esc", XK_Escape},
        {"up", XK_Up},         {"down", XK_Down},
        {"left", XK_Left},     {"right", XK_Right},
        {"home", XK_Home},     {"end", XK_End},
        {"page_up", XK_Prior}, {"page_down", XK_Next},
        {"insert", XK_Insert}, {"<delete>", XK_Delete},
    };
    // The key is printed on a mismatch, since one test covers the whole table.
    for (const auto& [key, keysym] : cases) {
        EXPECT_EQ(keysym_for_key(parse_combination(key)), keysym) << key;
    }
}

// XTest devices do not auto-repeat, so X's repeat is fed to the filter by hand:
// every event sequence as it would arrive, all of it already queued.
constexpr std::uint8_t kKey = 41;
constexpr std::uint8_t kOtherKey = 42;
constexpr std::uint16_t kLocks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

// The filter gets each event together with the one queued behind it. X reports a held key as
// release and press pairs with one timestamp: in the repeat case 670/670 and 710/710 belong to the
// press at 10, so the count stays 1. With a release at 670 and a press at 671 the key really went
// up, and the count is 2.
TEST(X11PressFilterTest, CallsBackForNewPressesOnly) {
    // The defaults are the hotkey itself, so a case spells out a state or key only where it
    // differs from a matching press.
    const auto press = [](std::uint32_t time, std::uint16_t state = kCtrlShift,
                          std::uint8_t key = kKey) {
        return X11KeyEvent{true, key, state, time};
    };
    // A release carries the modifiers as still held, which is how it looks when the letter goes up
    // first.
    const auto release = [](std::uint32_t time, std::uint8_t key = kKey) {
        return X11KeyEvent{false, key, kCtrlShift, time};
    };
    const struct {
        const char* name;
        std::vector<X11KeyEvent> events;
        int new_presses;
    } cases[] = {
        {"one press", {press(10), release(90)}, 1},
        {"two presses", {press(10), release(90), press(300), release(390)}, 2},
        {"held key repeated by X",
         {press(10), release(670), press(670), release(710), press(710), release(800)},
         1},
        {"press after a release at another time", {press(10), release(670), press(671)}, 2},
        {"press without a release between", {press(10), press(670), press(710)}, 1},
        {"locks on", {press(10, kCtrlShift | kLocks), release(90)}, 1},
        {"extra modifier", {press(10, kCtrlShift | XCB_MOD_MASK_1)}, 0},
        {"missing modifier", {press(10, XCB_MOD_MASK_CONTROL)}, 0},
        {"other key", {press(10, kCtrlShift, kOtherKey)}, 0},
        {"other key repeated between presses",
         {press(10), release(90), release(200, kOtherKey), press(200, kCtrlShift, kOtherKey),
          press(300)},
         2},
    };
    for (const auto& [name, events, new_presses] : cases) {
        // A fresh filter for each case, because it remembers between events whether the key is
        // down: the case without releases counts 1 for three presses only through that memory.
        X11PressFilter filter(kKey, kCtrlShift);
        int calls = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // The last event has nothing queued behind it and gets a null pointer, so the filter
            // has to accept one.
            const X11KeyEvent* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
            calls += filter.is_new_press(events[i], next) ? 1 : 0;
        }
        EXPECT_EQ(calls, new_presses) << name;
    }
}

// The listener's competitor: a plain xcb client that grabs like another program
// would, and reads the keyboard's lock state. While it is connected Xvfb does not
// reset between one listener and the next.
class OtherClient {
  public:
    // Connects to the server named by DISPLAY, so the fixture sets that variable first.
    // xcb_connect() returns an object even on failure, and it has to be disconnected here because
    // the destructor does not run when a constructor throws.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            throw std::runtime_error("cannot connect to the test's Xvfb");
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        // xcb allocates this list and the caller frees it; the first keycode that types "f" is
        // enough.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_f);
        f_key_ = codes == nullptr ? 0 : codes[0];
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // The X error code, 0 when the grab of the F key succeeded.
    int grab_f(std::uint16_t modifiers) {
        // The checked request makes xcb_request_check() wait for the server's answer, so the grab
        // is in force, or refused, when this returns. X refuses a key and modifier pair that
        // another client holds, which lets the tests use this call to find out whether the
        // listener still has a grab.
        const auto cookie = xcb_grab_key_checked(connection_, 1, root_, modifiers, f_key_,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        const int code = error == nullptr ? 0 : error->error_code;
        std::free(error);
        return code;
    }

    void ungrab_f(std::uint16_t modifiers) {
        xcb_ungrab_key(connection_, f_key_, root_, modifiers);
        modifier_state();  // a round trip, so the ungrab is done
    }

    // The keyboard's modifier bits, locks included.
    std::uint16_t modifier_state() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        // A failed query reads as 0, the same as no modifier at all.
        const std::uint16_t state = reply == nullptr ? 0 : reply->mask;
        std::free(reply);
        return state;
    }

  private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_keycode_t f_key_ = 0;
};

// Gives each test its own X server, with DISPLAY pointing at it and a second client connected. A
// listener made in a test body is gone before TearDown() runs, so it still finds its server when
// it stops.
class X11HotkeyListenerTest : public ::testing::Test {
  protected:
    // The order matters: the session supplies the display name, and OtherClient connects through
    // DISPLAY. GTEST_SKIP() returns early and leaves the members empty, which TearDown() copes
    // with, since resetting an empty optional does nothing.
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool"}) {
            if (!testkit::find_on_path(program)) {
                GTEST_SKIP() << program << " is not installed (packages xvfb, xdotool)";
            }
        }
        home_.emplace();
        // The bare X server: no window manager or tray takes part in key grabs.
        session_.emplace(testkit::SessionOptions{.window_manager = false, .tray_host = false});
        display_.emplace("DISPLAY", session_->display());
        other_client_.emplace();
    }

    // Undoes SetUp() in reverse, so the client disconnects while its server is still there.
    void TearDown() override {
        other_client_.reset();
        display_.reset();
        session_.reset();
        home_.reset();
    }

    // Runs xdotool with `arguments`, e.g. {"keydown", "ctrl"}.
    void xdotool(std::vector<std::string> arguments) {
        // The program name goes in front, which makes arguments[1] in the failure message the
        // xdotool command, such as "key". A failed ASSERT here leaves this helper only; the test
        // itself carries on.
        arguments.insert(arguments.begin(), "xdotool");
        const testkit::CommandResult result = session_->run(arguments);
        ASSERT_EQ(result.status, 0) << "xdotool " << arguments[1] << " failed: " << result.err;
    }
    // Presses and releases the whole chord, for example "ctrl+shift+f".
    void press(const std::string& keys) { xdotool({"key", keys}); }

    // The listener runs in this process: it moves into a home of its own too.
    std::optional<testkit::TempHome> home_;
    std::optional<testkit::XDisplaySession> session_;
    std::optional<testkit::ScopedEnvironment> display_;
    std::optional<OtherClient> other_client_;
};

// One hotkey written twice: `combination` in the program's own syntax and `xdotool_keys` in
// xdotool's. Both must mean the same keys, or the press never arrives.
struct PressCase {
    const char* name;
    const char* combination;
    const char* xdotool_keys;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PressCase.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const PressCase& press_case, std::ostream* out) {
    *out << press_case.combination;
}

class X11PressTest : public X11HotkeyListenerTest,
                     public ::testing::WithParamInterface<PressCase> {};

// The counter is declared before the listener and so destroyed after it, as the callback needs.
// After the first call the test waits kSettleTime, which would reveal a second call for the same
// press.
TEST_P(X11PressTest, OnePressCallsBackOnce) {
    PressCounter presses;
    const auto listener = make_platform_listener();
    listener->start(parse_combination(GetParam().combination), presses.callback());
    press(GetParam().xdotool_keys);
    ASSERT_TRUE(presses.wait_for(1));
    std::this_thread::sleep_for(kSettleTime);
    EXPECT_EQ(presses.count(), 1);
}

// xdotool takes X keysym names, hence "Next" for page_down. The last case has no modifiers, so its
// grab works with an empty mask.
INSTANTIATE_TEST_SUITE_P(
    Keys, X11PressTest,
    ::testing::Values(PressCase{"CtrlShiftLetter", kCombinationText, "ctrl+shift+f"},
                      PressCase{"UpperCaseLetterIsTheSameKey", "<ctrl>+<shift>+F", "ctrl+shift+f"},
                      PressCase{"Digit", "<ctrl>+<alt>+1", "ctrl+alt+1"},
                      PressCase{"BracketedFunctionKey", "<alt>+<f5>", "alt+F5"},
                      PressCase{"NamedKey", "<ctrl>+page_down", "ctrl+Next"},
                      PressCase{"SpaceWithoutModifiers", "space", "space"}),
    testkit::CaseName());

// The wrong presses are a missing modifier, an extra one and a different letter.
TEST_F(X11HotkeyListenerTest, OtherCombinationsDoNotCallBack) {
    PressCounter presses;
    X11HotkeyListener listener;
    listener.start(kCombination, presses.callback());
    for (const char* other :
         {"f", "ctrl+f", "shift+f", "ctrl+alt+f", "ctrl+alt+shift+f", "ctrl+shift+g"}) {
        press(other);
    }
    // X delivers in order, so any wrong call back would come before this one.
    press("ctrl+shift+f");
    ASSERT_TRUE(presses.wait_for(1));
    std::this_thread::sleep_for(kSettleTime);
    EXPECT_EQ(presses.count(), 1);
}

struct LockCase {
    const char* name;
    std::vector<std::string> lock_keys;
};

class X11LockTest : public X11HotkeyListenerTest, public ::testing::WithParamInterface<LockCase> {};

// Each lock is a modifier bit to X, and a grab matches only its exact modifiers, so the listener
// needs a grab for every lock combination.
TEST_P(X11LockTest, FiresWithLocksOn) {
    PressCounter presses;
    X11HotkeyListener listener;
    listener.start(kCombination, presses.callback());
    const std::uint16_t before = other_client_->modifier_state();
    for (const std::string& lock_key : GetParam().lock_keys) press(lock_key);
    // Only bits that were off before count. With both locks on, the bits are 0x02 and 0x10, so
    // popcount(0x12) is 2, equal to the two keys pressed. Without this check the test could pass
    // with no lock on.
    const auto lock_bits = static_cast<std::uint16_t>(other_client_->modifier_state() & ~before);
    ASSERT_EQ(std::popcount(lock_bits), static_cast<int>(GetParam().lock_keys.size()))
        << "the lock keys did not lock (modifier state " << lock_bits << ")";
    press("ctrl+shift+f");
    EXPECT_TRUE(presses.wait_for(1));
}

INSTANTIATE_TEST_SUITE_P(Locks, X11LockTest,
                         ::testing::Values(LockCase{"NumLock", {"Num_Lock"}},
                                           LockCase{"CapsLock", {"Caps_Lock"}},
                                           LockCase{"Both", {"Num_Lock", "Caps_Lock"}}),
                         testkit::CaseName());

TEST_F(X11HotkeyListenerTest, CombinationHeldElsewhereIsTakenAndLeavesNothingGrabbed) {
    // The other client holds only the CapsLock variant, so the listener has
    // already grabbed the plain one when its grab fails.
    ASSERT_EQ(other_client_->grab_f(kCtrlShift | XCB_MOD_MASK_LOCK), 0);
    PressCounter presses;
    X11HotkeyListener listener;
    expect_hotkey_error([&] { listener.start(kCombination, presses.callback()); },
                        "it is taken by another program");
    // Succeeds only if the listener gave back the plain variant that it had grabbed before the
    // failure.
    EXPECT_EQ(other_client_->grab_f(kCtrlShift), 0) << "the failed start left a grab behind";

    other_client_->ungrab_f(kCtrlShift);
    other_client_->ungrab_f(kCtrlShift | XCB_MOD_MASK_LOCK);
    // Both of the other client's grabs had to go first, since the listener takes the plain and the
    // CapsLock variant. This is the same listener object, so a failed start must leave it ready
    // for another.
    listener.start(kCombination, presses.callback());
    press("ctrl+shift+f");
    EXPECT_TRUE(presses.wait_for(1));
}

// The second start has no wait before it, so stop() may return only when the server has really
// dropped the first listener's grabs.
TEST_F(X11HotkeyListenerTest, SecondListenerGetsTheCombinationRightAfterTheFirstStops) {
    PressCounter first_presses;
    PressCounter second_presses;
    X11HotkeyListener first;
    X11HotkeyListener second;
    first.start(kCombination, first_presses.callback());
    expect_hotkey_error([&] { second.start(kCombination, second_presses.callback()); }, "taken");
    first.stop();
    second.start(kCombination, second_presses.callback());
    press("ctrl+shift+f");
    ASSERT_TRUE(second_presses.wait_for(1));
    EXPECT_EQ(first_presses.count(), 0);
}

TEST_F(X11HotkeyListenerTest, StopIsPromptAndFinal) {
    PressCounter presses;
    X11HotkeyListener listener;
    listener.start(kCombination, presses.callback());
    press("ctrl+shift+f");
    // The thread has handled a press and gone back to waiting in poll().
    ASSERT_TRUE(presses.wait_for(1));

    // Runs on a thread of its own so that a stop() that hangs can be noticed after one second.
    auto stopping = std::async(std::launch::async, [&] { listener.stop(); });
    if (stopping.wait_for(1s) != std::future_status::ready) {
        // The thread sleeps on: only the end of the X connection wakes it now.
        session_.reset();
        FAIL() << "stop() did not wake the listening thread";
    }
    // Stopping twice must be harmless.
    listener.stop();

    press("ctrl+shift+f");
    std::this_thread::sleep_for(kSettleTime);
    EXPECT_EQ(presses.count(), 1);
    // The silence above could also come from a callback that is merely switched off; taking the
    // grab shows that the key is free for other programs.
    EXPECT_EQ(other_client_->grab_f(kCtrlShift), 0) << "the grab outlived stop()";
}

TEST_F(X11HotkeyListenerTest, DestructorReleasesTheGrab) {
    {
        X11HotkeyListener listener;
        listener.start(kCombination, [] {});
    }
    // Asks for the CapsLock variant, so the destructor has to release the lock variants too.
    EXPECT_EQ(other_client_->grab_f(kCtrlShift | XCB_MOD_MASK_LOCK), 0);
}

// Each failed start is followed by another on the same object, and the last one must work. A start
// while listening is refused as well, and the first combination must stay active after it.
TEST_F(X11HotkeyListenerTest, FailedStartsLeaveTheListenerUsable) {
    const struct {
        const char* combination;
        const char* error;
    } cases[] = {
        // Refused by the parser, before the listener sees it.
        {.combination = "<ctrl>+nokey", .error = "unknown key name \"nokey\""},
        // The default US keymap of Xvfb has no Cyrillic.
        {.combination = "<ctrl>+Ж", .error = "no key on this keyboard types \"Ж\""},
    };
    PressCounter presses;
    X11HotkeyListener listener;
    for (const auto& [combination, error] : cases) {
        expect_hotkey_error(
            [&] { listener.start(parse_combination(combination), presses.callback()); }, error);
    }
    listener.start(kCombination, presses.callback());
    expect_hotkey_error([&] { listener.start(parse_combination("<alt>+g"), [] {}); },
                        "already listening");
    press("ctrl+shift+f");
    EXPECT_TRUE(presses.wait_for(1));
}

// Needs no Xvfb and so does not use the fixture. The three cases are DISPLAY without a value, a
// well-formed name with no server behind it, and text that is no display name; each must end in
// the same error.
TEST(X11NoDisplayTest, StartSaysThereIsNoDisplay) {
    const testkit::TempHome home;
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>(":65000"),
          std::optional<std::string>("not a display")}) {
        const testkit::ScopedEnvironment environment("DISPLAY", display);
        X11HotkeyListener listener;
        expect_hotkey_error([&] { listener.start(kCombination, [] {}); }, "no X11 display");
    }
}

}  // namespace
}  // namespace pathwick::hotkey
