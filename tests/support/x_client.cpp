/*
 * Queries the X server over one xcb connection. Each query sends a request, gets a cookie and
 * trades it for a reply, which take() then owns; where several answers are needed, requests go out
 * together before the first reply is awaited. Windows can vanish between two requests, so a null
 * reply is an ordinary result that becomes an empty value or a skipped window. Window details are
 * gathered in fill_details(), which window() and window_tree() share, and atom numbers are cached
 * in atoms_.
 */
#include "support/x_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

// xcb replies are malloc'ed; this frees them however the function is left.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// A null reply may be passed in: the pointer stays null, tests false and frees nothing.
template <typename Reply>
ReplyPtr<Reply> take(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// Counted in 32-bit units, as xcb_get_property wants it, so text is cut off after 16384 bytes.
constexpr std::uint32_t kLongPropertyLength = 4096;

}  // namespace

XClient::XClient(const std::string& display) {
    int screen_number = 0;
    // xcb_connect does not return null; a failed connection is an object in an error state that
    // must still be disconnected. The display name also selects the screen: ":5.1" sets
    // screen_number to 1, and the loop below then steps once.
    connection_ = xcb_connect(display.c_str(), &screen_number);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display " + display);
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int skip = 0; skip < screen_number; ++skip) xcb_screen_next(&screens);
    root_ = screens.data->root;
    screen_width_ = screens.data->width_in_pixels;
    screen_height_ = screens.data->height_in_pixels;
}

XClient::~XClient() {
    xcb_disconnect(connection_);
}

// The 0 lets the server create an atom that does not exist yet, so asking for an unknown name is
// no error. Atoms keep their number as long as the server runs, so cached ones stay right.
xcb_atom_t XClient::atom(const std::string& name) {
    if (const auto known = atoms_.find(name); known != atoms_.end()) return known->second;
    const auto cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    const auto reply = take(xcb_intern_atom_reply(connection_, cookie, nullptr));
    if (!reply) throw std::runtime_error("the X server did not intern the atom " + name);
    return atoms_[name] = reply->atom;
}

std::optional<std::string> XClient::text_property(xcb_window_t window, xcb_atom_t property,
                                                  xcb_atom_t type) {
    const auto cookie =
        xcb_get_property(connection_, 0, window, property, type, 0, kLongPropertyLength);
    const auto reply = take(xcb_get_property_reply(connection_, cookie, nullptr));
    // Type NONE means that the window lacks the property. A property of another type than the one
    // asked for comes back without bytes, and so gives an empty string, not nullopt.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // Built from pointer and length, since the value has no terminator and may contain null bytes,
    // as WM_CLASS does.
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Expects info.id to be set and leaves info.parent to the caller. Returns false, with info
// untouched, when the window is gone. The first four requests are sent before any reply is read,
// which saves a wait for each.
bool XClient::fill_details(WindowInfo& info) {
    const auto attributes_cookie = xcb_get_window_attributes(connection_, info.id);
    // Translates the window's own corner into root coordinates. Geometry gives a position relative
    // to the parent, so only its size is used: without borders, a window at 10,20 in a frame at
    // 100,50 has x 110 and y 70.
    const auto position_cookie = xcb_translate_coordinates(connection_, info.id, root_, 0, 0);
    const auto geometry_cookie = xcb_get_geometry(connection_, info.id);
    const auto pid_cookie =
        xcb_get_property(connection_, 0, info.id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    const auto attributes =
        take(xcb_get_window_attributes_reply(connection_, attributes_cookie, nullptr));
    const auto position =
        take(xcb_translate_coordinates_reply(connection_, position_cookie, nullptr));
    const auto geometry = take(xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
    const auto pid = take(xcb_get_property_reply(connection_, pid_cookie, nullptr));
    if (!attributes || !position || !geometry) return false;  // destroyed meanwhile

    info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    info.override_redirect = attributes->override_redirect != 0;
    info.x = position->dst_x;
    info.y = position->dst_y;
    info.width = geometry->width;
    info.height = geometry->height;
    // The length is in bytes, so 4 is one 32-bit number. Otherwise pid stays empty, and the window
    // still counts as read.
    if (pid && pid->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(pid.get()) == 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(pid.get()), sizeof value);
        info.pid = static_cast<pid_t>(value);
    }

    // WM_NAME is taken in whatever type it has, because clients set it as STRING or COMPOUND_TEXT
    // among others.
    info.title = text_property(info.id, atom("_NET_WM_NAME"), atom("UTF8_STRING"))
                     .value_or(text_property(info.id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY).value_or(""));
    // WM_CLASS is "instance\0class\0".
    const std::string wm_class =
        text_property(info.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).value_or("");
    // For "xterm\0XTerm\0" the separator is at 5: the instance is "xterm", and the rest up to its
    // own null is "XTerm". Without WM_CLASS nothing is found and both names stay empty.
    const auto separator = wm_class.find('\0');
    info.class_instance = wm_class.substr(0, separator);
    if (separator != std::string::npos) {
        const std::string rest = wm_class.substr(separator + 1);
        info.class_name = rest.substr(0, rest.find('\0'));
    }
    return true;
}

std::optional<WindowInfo> XClient::window(xcb_window_t id) {
    const auto cookie = xcb_query_tree(connection_, id);
    const auto tree = take(xcb_query_tree_reply(connection_, cookie, nullptr));
    if (!tree) return std::nullopt;
    WindowInfo info;
    info.id = id;
    info.parent = tree->parent;
    if (!fill_details(info)) return std::nullopt;
    return info;
}

// Walks the tree with a stack instead of recursion. The children of a window are appended together
// before one of them is opened, which keeps parents ahead: if top holds A and B, the result is A,
// B, what is below B, then what is below A.
std::vector<WindowInfo> XClient::window_tree(xcb_window_t top) {
    std::vector<WindowInfo> found;
    std::vector<xcb_window_t> pending{top};
    while (!pending.empty()) {
        const xcb_window_t parent = pending.back();
        pending.pop_back();
        const auto tree =
            take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int index = 0; index < count; ++index) {
            WindowInfo info;
            info.id = children[index];
            info.parent = parent;
            // A window that has just vanished is not queued either, so its children are not asked
            // for.
            if (!fill_details(info)) continue;
            found.push_back(info);
            pending.push_back(info.id);
        }
    }
    return found;
}

std::vector<xcb_window_t> XClient::viewable_children(xcb_window_t parent) {
    const auto tree =
        take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    // All requests go out before the loop below reads a reply. Asking and waiting child by child
    // would cost a round trip for each of them.
    for (int index = 0; index < count; ++index) {
        cookies.push_back(xcb_get_window_attributes(connection_, children[index]));
    }
    std::vector<xcb_window_t> viewable;
    for (int index = 0; index < count; ++index) {
        const auto attributes =
            take(xcb_get_window_attributes_reply(connection_, cookies[index], nullptr));
        // A missing reply is a child destroyed since the list was read. The rest keep the server's
        // order, bottom of the stack first.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            viewable.push_back(children[index]);
        }
    }
    return viewable;
}

std::optional<xcb_window_t> XClient::selection_owner(const std::string& selection) {
    const auto cookie = xcb_get_selection_owner(connection_, atom(selection));
    const auto reply = take(xcb_get_selection_owner_reply(connection_, cookie, nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE) return std::nullopt;
    return reply->owner;
}

std::optional<xcb_window_t> XClient::window_property(xcb_window_t window, const std::string& name) {
    const auto cookie = xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_WINDOW, 0, 1);
    const auto reply = take(xcb_get_property_reply(connection_, cookie, nullptr));
    // A missing property, another type and an empty value all end as nullopt, so the copy below
    // has its four bytes.
    if (!reply || reply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(reply.get()) != 4) {
        return std::nullopt;
    }
    xcb_window_t value = XCB_WINDOW_NONE;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

std::vector<xcb_window_t> XClient::window_list_property(xcb_window_t window,
                                                        const std::string& name) {
    // The request counts 32-bit units, and a window id is one unit, so this is a number of
    // windows; a longer list is cut off.
    constexpr std::uint32_t kMostWindows = 4096;
    const auto cookie =
        xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_WINDOW, 0, kMostWindows);
    const auto reply = take(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW) return {};
    const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are three windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<xcb_window_t>(first, first + count);
}

// The mask also carries the held mouse buttons above the modifier bits, so test single bits rather
// than compare the whole. Without a reply it reads as nothing pressed.
std::uint16_t XClient::modifier_state() {
    const auto reply =
        take(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    return reply ? reply->mask : 0;
}

// Only asks: the call returns before the window closes, and nothing happens without a window
// manager. The message names the window but goes to the root with these event masks, because that
// is where a window manager listens.
void XClient::request_close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // source: a pager or similar tool acting for the user
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests, and no reply is awaited here that would push this one out.
    xcb_flush(connection_);
}

std::optional<Image> XClient::capture(const WindowInfo& window) {
    // The server rejects an area that reaches outside the root, hence the clipping. A window at x
    // -10 and 200 wide gives left 0 and right 190, so column 0 of the image is the window's column
    // 10. A window wholly off the screen gives nullopt.
    const int left = std::max(window.x, 0);
    const int top = std::max(window.y, 0);
    const int right = std::min(window.x + window.width, screen_width_);
    const int bottom = std::min(window.y + window.height, screen_height_);
    if (right <= left || bottom <= top) return std::nullopt;
    Image image;
    image.width = right - left;
    image.height = bottom - top;
    // The root window, not the window itself: its pixels are what is on the
    // screen, frames and windows on top included, and never off-screen.
    const auto cookie = xcb_get_image(
        connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(left),
        static_cast<std::int16_t>(top), static_cast<std::uint16_t>(image.width),
        static_cast<std::uint16_t>(image.height), ~0u);
    const auto reply = take(xcb_get_image_reply(connection_, cookie, nullptr));
    // Widened before multiplying. A 190 by 100 image must bring 19000 pixels in 76000 bytes, which
    // also keeps the copy below within the reply.
    const auto expected = static_cast<std::size_t>(image.width) * image.height;
    if (!reply ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != 4 * expected) {
        return std::nullopt;  // only 24-bit colour in 32-bit pixels is read
    }
    image.pixels.resize(expected);
    std::memcpy(image.pixels.data(), xcb_get_image_data(reply.get()), 4 * expected);
    // The top byte is no colour and may hold anything; clearing it turns 0xFF336699 into 0x336699,
    // so that pixels can be compared directly.
    for (std::uint32_t& pixel : image.pixels) pixel &= 0xFFFFFF;
    return image;
}

}  // namespace pathwick::testkit
