// Another X client on the desktop of the desktop tests, the kind of neighbour a program
// must live with.
//
//   XClient churn      makes the window list change as fast as it can: shows three steady
//                       windows titled "steady 1" to "steady 3", prints "ready", then creates
//                       and destroys top-level windows titled "churn N" until SIGTERM or
//                       SIGINT, and prints how many it made. Most are override-redirect, some
//                       managed by the window manager; none takes the keyboard focus, so
//                       that the user's typing still reaches the window under test.
//   XClient stall      takes the clipboard, prints "owner", and prints "asked" at the first
//                       request for its contents, which it never answers.
//   XClient titled T   shows one wide window titled T, which takes the focus like any
//                       other, prints "ready" and stays until it is killed.
//   XClient owner SEL  prints the window that owns the selection SEL (PRIMARY, CLIPBOARD),
//                       0 when none does, without asking the owner for anything.
//   XClient ping WINDOW SECONDS
//                       sends WINDOW the window manager's _NET_WM_PING and prints "pong" when
//                       the client answers within SECONDS; else ends with status 1.
//   XClient protocols WINDOW N
//                       sends WINDOW N messages of the window manager's protocols naming
//                       protocols that are atoms the server has not made, then a ping, and
//                       prints "pong" once the client has answered it, having read them all.
//   XClient drag WINDOW X Y N
//                       drags N types, atoms that the server has not made, over WINDOW by
//                       Xdnd: enters, moves over the root point (X, Y) and the pixels right
//                       of it, leaves, and prints "left" once the server has sent it all.
//   XClient junk N [TEXT]
//                       takes the clipboard and the primary selection, prints "owner", and
//                       lists N targets, atoms that the server has not made, with UTF8_STRING
//                       and TEXT among them past the first thousand, and gives TEXT for those
//                       two, until another client takes the clipboard or SIGTERM.
//   XClient offer HOW  the same with the bytes of its standard input offered HOW: "utf8"
//                       (UTF8_STRING and TEXT), "string" (STRING alone), "string-unlisted"
//                       (STRING alone, TARGETS refused), "compound" (COMPOUND_TEXT alone),
//                       "incr" (UTF8_STRING in pieces of 64 KiB), "incr-stops" and
//                       "incr-quits" (which stop after the first piece, the latter by
//                       exiting), "incr-endless" (the first piece over and over),
//                       "format32" and "wrong-type" (UTF8_STRING in units of 32 bits or of
//                       type INTEGER), "empty" (no bytes), "unwritten" (names a property it
//                       never writes) or "refuses" (no target at all).
#include "support/XcbConnection.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop = 0;

// A window at (x, y), titled in both properties, that asks for its own position and size
// and, unless `focus`, never for the input focus; made without waiting for the server.
xcb_window_t Create(XcbConnection& x, const std::string& title, std::int16_t left, std::int16_t top,
                    bool overrideRedirect, bool focus = false, std::uint16_t width = 120, std::uint16_t height = 40)
{
    const auto at = [](int v) { return static_cast<std::uint32_t>(v); };
    std::vector<WindowProperty> properties = {
        {"WM_NAME", "STRING", title},
        {"_NET_WM_NAME", "UTF8_STRING", title},
        // WM_HINTS: flags InputHint, input as asked.
        WindowProperty::Of32("WM_HINTS", "WM_HINTS", {1, focus ? 1u : 0u}, 9),
        // WM_NORMAL_HINTS: flags USPosition | USSize.
        WindowProperty::Of32("WM_NORMAL_HINTS", "WM_SIZE_HINTS", {1 | 2, at(left), at(top), width, height}, 18),
    };
    return x.Make({
        .properties = std::move(properties),
        .x = left,
        .y = top,
        .width = width,
        .height = height,
        .mapped = true,
        .overrideRedirect = overrideRedirect,
        .background = x.Screen().white_pixel,
        .wait = false,
    });
}

// One window in so many is managed by the window manager. A window manager that frames
// every window of a client this fast falls behind without bound, and since it holds the
// pointer on each click until it has caught up, no click would reach anyone.
constexpr unsigned long kManagedEvery = 16;

int Churn(XcbConnection& x)
{
    std::signal(SIGTERM, [](int) { stop = 1; });
    std::signal(SIGINT, [](int) { stop = 1; });

    // Right of the main window, where they cover none of it.
    for (int i = 1; i <= 3; ++i)
        Create(x, "steady " + std::to_string(i), 900, static_cast<std::int16_t>(100 + 60 * i), false);
    x.RoundTrip();
    std::printf("ready\n");
    std::fflush(stdout);

    std::deque<xcb_window_t> alive;
    unsigned long made = 0;
    while (!stop && x.Connected()) {
        alive.push_back(Create(x, "churn " + std::to_string(made), static_cast<std::int16_t>(760 + made % 16 * 20),
                               static_cast<std::int16_t>(500 + made % 8 * 30), made % kManagedEvery != 0));
        ++made;
        if (alive.size() > 16) {
            x.Destroy(alive.front(), false);
            alive.pop_front();
        }
        // Now and then, so that the requests of this loop do not pile up without bound.
        if (made % 64 == 0)
            x.RoundTrip();
        // Drop whatever the server sends back (errors for windows the WM already forgot).
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.Connection()))
            std::free(event);
    }
    std::printf("%lu\n", made);
    return 0;
}

// Makes `w` the owner of the selections, the first of which is the clipboard; says so on
// stderr where it could not take that one.
bool Take(XcbConnection& x, xcb_window_t w, std::initializer_list<xcb_atom_t> selections)
{
    xcb_connection_t* c = x.Connection();
    for (const xcb_atom_t selection : selections)
        xcb_set_selection_owner(c, w, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, *selections.begin()), nullptr);
    const bool owns = owner && owner->owner == w;
    std::free(owner);
    if (!owns)
        std::fprintf(stderr, "XClient: could not take the clipboard\n");
    return owns;
}

int Stall(XcbConnection& x)
{
    xcb_connection_t* c = x.Connection();
    const xcb_window_t w = x.Make({.width = 1, .height = 1, .inputOnly = true});
    if (!Take(x, w, {x.Atom("CLIPBOARD")}))
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool asked = (event->response_type & 0x7F) == XCB_SELECTION_REQUEST;
        std::free(event);
        if (asked) {
            std::printf("asked\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

int Titled(XcbConnection& x, const std::string& title)
{
    Create(x, title, 40, 700, false, true, 600, 60);
    x.RoundTrip();
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(x.Connection()))
        std::free(event);
    return 0;
}

int Owner(XcbConnection& x, const char* selection)
{
    xcb_connection_t* c = x.Connection();
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.Atom(selection)), nullptr);
    if (!owner)
        return 1;
    std::printf("%u\n", owner->owner);
    std::free(owner);
    return 0;
}

// Waits up to `seconds` for a client message of `type` sent to `window`, which, for the
// answer to a ping, carries `mark`.
bool WaitForMessage(XcbConnection& x, xcb_window_t window, xcb_atom_t type, int seconds,
                    std::optional<std::uint32_t> mark = std::nullopt)
{
    xcb_connection_t* c = x.Connection();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            const bool found = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->type == type
                && message->window == window && (!mark || message->data.data32[1] == *mark);
            std::free(event);
            if (found)
                return true;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c))
            return false;
        pollfd readable {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()) + 1);
    }
}

int Ping(XcbConnection& x, xcb_window_t window, int seconds)
{
    xcb_connection_t* c = x.Connection();
    // Qt sends the answer to the root for StructureNotify, which any client may select.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, x.Root(), XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t protocols = x.Atom("WM_PROTOCOLS");
    // A mark of this ping of its own, carried in the place of the timestamp.
    const auto mark = static_cast<std::uint32_t>(getpid());
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = x.Atom("_NET_WM_PING");
    message.data.data32[1] = mark;
    message.data.data32[2] = window;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    if (!WaitForMessage(x, x.Root(), protocols, seconds, mark)) {
        std::fprintf(stderr, "XClient: window 0x%x did not answer a ping within %d s\n", window, seconds);
        return 1;
    }
    std::printf("pong\n");
    return 0;
}

// Far above any atom the server has made, and below the largest an atom may be.
constexpr xcb_atom_t kFirstJunk = 0x10000000;

int Protocols(XcbConnection& x, xcb_window_t window, unsigned long count)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.Atom("WM_PROTOCOLS");
    for (unsigned long i = 0; i < count; ++i) {
        message.data.data32[0] = kFirstJunk + static_cast<xcb_atom_t>(i);
        xcb_send_event(x.Connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
    return Ping(x, window, 30);
}

int Drag(XcbConnection& x, xcb_window_t target, int left, int top, unsigned long count)
{
    xcb_connection_t* c = x.Connection();
    const xcb_window_t source = x.Make({.width = 1, .height = 1, .inputOnly = true});
    std::vector<xcb_atom_t> types(std::max(count, 3ul));
    for (std::size_t i = 0; i < types.size(); ++i)
        types[i] = kFirstJunk + static_cast<xcb_atom_t>(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, x.Atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(types.size()), types.data());
    const auto send = [&](const char* type, std::vector<std::uint32_t> data) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = x.Atom(type);
        data.resize(5);
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    };
    // Version 5, and more than three types, which are in XdndTypeList.
    send("XdndEnter", {source, 5u << 24 | 1, types[0], types[1], types[2]});
    // Each move waits for the target's status, as a drag source does.
    for (int i = 0; i < 8; ++i) {
        const auto at = static_cast<std::uint32_t>((left + i) << 16 | top);
        send("XdndPosition", {source, 0, at, XCB_CURRENT_TIME, x.Atom("XdndActionCopy")});
        xcb_flush(c);
        if (!WaitForMessage(x, source, x.Atom("XdndStatus"), 10)) {
            std::fprintf(stderr, "XClient: no XdndStatus within 10 s\n");
            return 1;
        }
    }
    send("XdndLeave", {source});
    x.RoundTrip();
    std::printf("left\n");
    return 0;
}

// How the owner below gives its bytes.
enum class Offer {
    Utf8,
    String,
    StringUnlisted,
    Compound,
    Incr,
    IncrStops,
    IncrQuits,
    IncrEndless,
    Format32,
    WrongType,
    Empty,
    Unwritten,
    Refuses,
};

std::optional<Offer> OfferNamed(const std::string& name)
{
    static const std::map<std::string, Offer, std::less<>> offers = {
        {"utf8", Offer::Utf8},
        {"string", Offer::String},
        {"string-unlisted", Offer::StringUnlisted},
        {"compound", Offer::Compound},
        {"incr", Offer::Incr},
        {"incr-stops", Offer::IncrStops},
        {"incr-quits", Offer::IncrQuits},
        {"incr-endless", Offer::IncrEndless},
        {"format32", Offer::Format32},
        {"wrong-type", Offer::WrongType},
        {"empty", Offer::Empty},
        {"unwritten", Offer::Unwritten},
        {"refuses", Offer::Refuses},
    };
    const auto found = offers.find(name);
    return found == offers.end() ? std::nullopt : std::optional<Offer>(found->second);
}

std::string ReadAll(std::FILE* from)
{
    std::string bytes;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

constexpr std::size_t kPiece = 64 * 1024;

// Owns CLIPBOARD and PRIMARY and answers for them as `offer` says, with `targets` as its
// list of targets, until another client takes the clipboard.
int Serve(XcbConnection& x, Offer offer, const std::string& bytes, const std::vector<xcb_atom_t>& targets)
{
    xcb_connection_t* c = x.Connection();
    const xcb_window_t w = x.Make({.width = 1, .height = 1, .inputOnly = true});
    const xcb_atom_t clipboard = x.Atom("CLIPBOARD");
    if (!Take(x, w, {clipboard, XCB_ATOM_PRIMARY}))
        return 1;
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    std::printf("owner\n");
    std::fflush(stdout);

    const xcb_atom_t utf8 = x.Atom("UTF8_STRING"), text = x.Atom("TEXT"), incr = x.Atom("INCR");
    const xcb_atom_t targetsAtom = x.Atom("TARGETS"), compound = x.Atom("COMPOUND_TEXT");
    const xcb_atom_t gives = offer == Offer::String || offer == Offer::StringUnlisted ? xcb_atom_t {XCB_ATOM_STRING}
        : offer == Offer::Compound                                                    ? compound
                                                                                      : utf8;
    // The incremental transfer under way: the requestor's window and property, and how far.
    xcb_window_t incrWindow = XCB_WINDOW_NONE;
    xcb_atom_t incrProperty = XCB_ATOM_NONE;
    std::size_t sent = 0;
    const auto put = [&](xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                         const void* data, std::size_t units) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, static_cast<std::uint32_t>(units),
                            data);
    };
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const std::uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_CLEAR
            && reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard) {
            std::free(event);
            return 0;
        }
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == incrWindow && notify->atom == incrProperty && notify->state == XCB_PROPERTY_DELETE) {
                if (sent > 0 && offer == Offer::IncrQuits)
                    return 0;
                if (offer == Offer::IncrEndless) {
                    put(incrWindow, incrProperty, utf8, 8, bytes.data(), std::min(kPiece, bytes.size()));
                    xcb_flush(c);
                } else if (sent == 0 || offer != Offer::IncrStops) {
                    const std::size_t n = std::min(kPiece, bytes.size() - sent);
                    put(incrWindow, incrProperty, utf8, 8, bytes.data() + sent, n);
                    sent += n;
                    if (n == 0)
                        incrWindow = XCB_WINDOW_NONE;
                    xcb_flush(c);
                }
            }
        }
        if (kind == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t answer {};
            answer.response_type = XCB_SELECTION_NOTIFY;
            answer.time = request->time;
            answer.requestor = request->requestor;
            answer.selection = request->selection;
            answer.target = request->target;
            answer.property = request->property != XCB_ATOM_NONE ? request->property : request->target;
            const xcb_window_t to = request->requestor;
            const bool listed = offer != Offer::StringUnlisted && offer != Offer::Refuses;
            const bool textTarget = request->target == gives || (gives == utf8 && request->target == text);
            if (request->target == targetsAtom && listed) {
                // In slices, so that no request outgrows what the server takes.
                std::size_t done = 0;
                do {
                    const std::size_t n = std::min<std::size_t>(16384, targets.size() - done);
                    xcb_change_property(c, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, to,
                                        answer.property, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(n),
                                        targets.data() + done);
                    done += n;
                } while (done < targets.size());
            } else if (textTarget && offer != Offer::Refuses) {
                const std::uint32_t words[] = {0x74786574, 0x00000000};
                switch (offer) {
                case Offer::Incr:
                case Offer::IncrStops:
                case Offer::IncrQuits:
                case Offer::IncrEndless: {
                    const auto size = static_cast<std::uint32_t>(bytes.size());
                    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, to, XCB_CW_EVENT_MASK, &events);
                    put(to, answer.property, incr, 32, &size, 1);
                    incrWindow = to;
                    incrProperty = answer.property;
                    sent = 0;
                    break;
                }
                case Offer::Format32: put(to, answer.property, utf8, 32, words, 2); break;
                case Offer::WrongType: put(to, answer.property, XCB_ATOM_INTEGER, 8, bytes.data(), bytes.size()); break;
                case Offer::Empty: put(to, answer.property, utf8, 8, "", 0); break;
                case Offer::Unwritten: break;
                default: put(to, answer.property, gives, 8, bytes.data(), bytes.size()); break;
                }
            } else {
                answer.property = XCB_ATOM_NONE;
            }
            xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
            xcb_flush(c);
        }
        std::free(event);
    }
    return 0;
}

int Junk(XcbConnection& x, unsigned long count, const std::string& text)
{
    std::vector<xcb_atom_t> targets(count);
    for (unsigned long i = 0; i < count; ++i)
        targets[i] = kFirstJunk + static_cast<xcb_atom_t>(i);
    // Past the first thousand, where there are that many.
    const std::size_t at = count > 1002 ? 1000 + (count - 1000) / 2 : 0;
    if (count >= 2) {
        targets[at] = x.Atom("UTF8_STRING");
        targets[at + 1] = x.Atom("TEXT");
    }
    return Serve(x, Offer::Utf8, text, targets);
}

int OfferBytes(XcbConnection& x, Offer offer, const std::string& bytes)
{
    const char* given = offer == Offer::String ? "STRING" : offer == Offer::Compound ? "COMPOUND_TEXT" : "UTF8_STRING";
    std::vector<xcb_atom_t> targets = {x.Atom("TARGETS"), x.Atom(given)};
    if (targets.back() == x.Atom("UTF8_STRING"))
        targets.push_back(x.Atom("TEXT"));
    return Serve(x, offer, bytes, targets);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 2 ? argv[1] : "";
    char* end = nullptr;
    const unsigned long junk = mode == "junk" && argc >= 3 ? std::strtoul(argv[2], &end, 10) : 0;
    const std::optional<Offer> offer = mode == "offer" && argc == 3 ? OfferNamed(argv[2]) : std::nullopt;
    const long pingWindow = mode == "ping" && argc == 4 ? std::strtol(argv[2], nullptr, 0) : 0;
    const int pingSeconds = mode == "ping" && argc == 4 ? std::atoi(argv[3]) : 0;
    const bool dragUsage = mode == "drag" && argc == 6 && std::strtoul(argv[5], nullptr, 10) > 0;
    const bool protocolsUsage = mode == "protocols" && argc == 4 && std::strtoul(argv[3], nullptr, 10) > 0;
    const bool junkUsage = mode == "junk" && (argc == 3 || argc == 4) && end && *end == '\0' && junk > 0;
    if (!(argc == 2 && (mode == "churn" || mode == "stall")) && !(argc == 3 && (mode == "titled" || mode == "owner"))
        && !junkUsage && !dragUsage && !protocolsUsage && !offer && !(pingWindow > 0 && pingSeconds > 0)) {
        std::fprintf(stderr,
                     "usage: XClient churn|stall|titled TITLE|owner SELECTION|ping WINDOW SECONDS|"
                     "protocols WINDOW N|drag WINDOW X Y N|junk N [TEXT]|offer HOW\n");
        return 2;
    }
    XcbConnection x;
    if (!x.Connected()) {
        std::fprintf(stderr, "XClient: cannot connect to the X server\n");
        return 1;
    }
    const auto window = static_cast<xcb_window_t>(argc >= 3 ? std::strtoul(argv[2], nullptr, 0) : 0);
    return mode == "churn"    ? Churn(x)
        : mode == "stall"     ? Stall(x)
        : mode == "titled"    ? Titled(x, argv[2])
        : mode == "owner"     ? Owner(x, argv[2])
        : mode == "ping"      ? Ping(x, static_cast<xcb_window_t>(pingWindow), pingSeconds)
        : mode == "protocols" ? Protocols(x, window, std::strtoul(argv[3], nullptr, 10))
        : mode == "drag" ? Drag(x, window, std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 10))
        : mode == "junk" ? Junk(x, junk, argc == 4 ? argv[3] : "junk owner's text")
                         : OfferBytes(x, *offer, ReadAll(stdin));
}
