#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a test can see of the X server: the window tree with each window's
// title, class, owner process and map state, selection owners, modifier
// state and pixels. Reads only; input goes through xdotool (XTEST), as a
// user's keyboard and mouse would.
namespace pathwick::testkit {

struct WindowInfo {
    xcb_window_t id = XCB_WINDOW_NONE;
    xcb_window_t parent = XCB_WINDOW_NONE;
    std::string title;           // _NET_WM_NAME, else WM_NAME
    std::string class_instance;  // WM_CLASS, first string
    std::string class_name;      // WM_CLASS, second string
    std::optional<pid_t> pid;    // _NET_WM_PID
    bool viewable = false;       // mapped, and every ancestor mapped
    bool override_redirect = false;
    int x = 0;  // relative to the root window
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels as 0xRRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class XClient {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const std::string& name);

    // Every window below `top` (not `top` itself), parents before children.
    // Windows that vanish while the tree is read are left out.
    std::vector<WindowInfo> window_tree(xcb_window_t top);
    std::vector<WindowInfo> window_tree() { return window_tree(root_); }
    std::optional<WindowInfo> window(xcb_window_t id);

    // The direct children of `parent` that are viewable now: one round trip
    // for the lot, cheap enough to poll every millisecond.
    std::vector<xcb_window_t> viewable_children(xcb_window_t parent);

    std::optional<xcb_window_t> selection_owner(const std::string& selection);
    std::optional<xcb_window_t> window_property(xcb_window_t window, const std::string& name);
    // A property holding a list of windows (_NET_CLIENT_LIST_STACKING, bottom first).
    std::vector<xcb_window_t> window_list_property(xcb_window_t window, const std::string& name);

    // The keyboard's modifier and lock bits (XCB_MOD_MASK_*), as the server
    // reports them with the pointer.
    std::uint16_t modifier_state();

    // Asks the window manager to close `window`, as its title bar's close
    // button does (the EWMH _NET_CLOSE_WINDOW request).
    void request_close(xcb_window_t window);

    // The pixels of the screen where `window` is, clipped to the screen.
    std::optional<Image> capture(const WindowInfo& window);

  private:
    std::optional<std::string> text_property(xcb_window_t window, xcb_atom_t property,
                                             xcb_atom_t type);
    bool fill_details(WindowInfo& info);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int screen_width_ = 0;
    int screen_height_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
};

}  // namespace pathwick::testkit
