/*
 * Finds, moves and raises other clients' top-level windows over XCB, opening a fresh connection
 * for each call. Every public function builds a Display on the default screen's root and uses its
 * helpers to intern atoms, read properties, list clients and send requests. Without DISPLAY or a
 * working connection, each returns 0 or false. Requests that change a window wait for the server
 * before the connection closes.
 */
#include "platform/window_placement.h"

#include "text/gbk_bytes.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform {

namespace {

// A connection of our own for each request: these are rare (a viewer
// started, a Page shown again) and must not disturb the toolkit's.
struct Display {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    Display() {
        if (!std::getenv("DISPLAY")) return;
        int screen = 0;
        c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Advances to the screen number that xcb_connect chose; with no screen data left, root
        // stays 0 and the Display tests false.
        for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
        root = it.data ? it.data->root : 0;
    }
    ~Display() {
        if (c) xcb_disconnect(c);
    }
    explicit operator bool() const { return c && root; }

    // Asks with only_if_exists set to 0, so an unknown name is created, not refused; XCB_ATOM_NONE
    // comes back only when no reply arrives.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::string(name).size()), name),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    // A property's bytes; empty when missing.
    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
        // Reads up to 1 << 16 32-bit units, that is 256 KiB, without deleting the property; a type
        // other than `type` yields no bytes, so callers see the property as missing.
        auto* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1 << 16), nullptr);
        if (!reply) return {};
        std::string out(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return out;
    }

    std::vector<xcb_window_t> clients() {
        const std::string list = property(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        // _NET_CLIENT_LIST is an array of 32-bit window ids, so the byte length divided by four
        // gives the count; for example, 12 bytes are three windows.
        std::vector<xcb_window_t> out(list.size() / sizeof(xcb_window_t));
        if (!out.empty()) {
            std::memcpy(out.data(), list.data(), out.size() * sizeof(xcb_window_t));
            return out;
        }
        // No window manager keeps a list: the root's children are the
        // top-level windows.
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        out.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        return out;
    }

    void clientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = type;
        e.data.data32[0] = d0;
        e.data.data32[1] = d1;
        // Sent to the root with the substructure masks, which is how a window manager receives
        // EWMH requests about a client window.
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    }

    // Waits until the server has taken `cookie`'s request: a connection
    // closed right after a flush may lose what it sent. False on an error.
    bool done(xcb_void_cookie_t cookie) {
        // xcb_request_check flushes and blocks for the answer; the error, if any, is freed here,
        // so only its presence is reported.
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        std::free(error);
        return !error;
    }
};

}  // namespace

WindowId findWindowByTitle(std::string_view word) {
    Display d;
    if (!d || word.empty()) return 0;
    // Case folding touches ASCII letters only, so other bytes, as in a UTF-8 title, must match
    // exactly.
    const std::string wanted = text::lowerAsciiBytes(word);
    const xcb_atom_t netName = d.atom("_NET_WM_NAME"), utf8 = d.atom("UTF8_STRING");
    for (xcb_window_t w : d.clients()) {
        std::string title = d.property(w, netName, utf8);
        if (title.empty()) title = d.property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (text::lowerAsciiBytes(title).find(wanted) != std::string::npos) return w;
    }
    return 0;
}

WindowId findWindowByProcess(long pid) {
    Display d;
    if (!d || pid <= 0) return 0;
    const xcb_atom_t netPid = d.atom("_NET_WM_PID");
    for (xcb_window_t w : d.clients()) {
        const std::string value = d.property(w, netPid, XCB_ATOM_CARDINAL);
        std::uint32_t owner = 0;
        // _NET_WM_PID is one 32-bit cardinal; a window without it reads as 0, which never matches,
        // since pid is positive here.
        if (value.size() >= sizeof owner) std::memcpy(&owner, value.data(), sizeof owner);
        if (owner == static_cast<std::uint32_t>(pid)) return w;
    }
    return 0;
}

bool placeWindow(WindowId window, int x, int y, int width, int height) {
    Display d;
    if (!d || !window || width <= 0 || height <= 0) return false;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height)};
    const auto cookie =
        xcb_configure_window_checked(d.c, window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
    return d.done(cookie);
}

bool bringForward(WindowId window) {
    Display d;
    if (!d || !window) return false;
    // Mapping restores a minimised window; source 2 in the request says
    // the user asked for it (a click on the tree).
    d.clientMessage(window, d.atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
    // Checking the map request keeps the connection open until the server has processed it and the
    // client message sent before it.
    return d.done(xcb_map_window_checked(d.c, window));
}

}  // namespace qz::platform
