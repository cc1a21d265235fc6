#include "platform/XSelection.h"

#include "platform/CompoundText.h"
#include "platform/XcbRequests.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Qt's display name, or null where Xlib does not stand behind Qt's connection.
const char* QtDisplayName();

using Clock = std::chrono::steady_clock;
// How long Qt waits for an owner's answer, and for each piece of an incremental transfer.
constexpr auto kAnswerTime = std::chrono::seconds(5);
// How much of the list of targets we read from an owner that refuses UTF8_STRING: the
// toolkits list their text targets first, and a list may hold millions.
constexpr std::uint32_t kMaxTargets = 1024;
// The most text that a paste takes, in bytes and in pieces of an incremental transfer: more
// than any text box is pasted in practice, and an owner that sends more, or never ends,
// gives nothing.
constexpr std::size_t kMaxTextBytes = std::size_t {256} << 20;
constexpr int kMaxPieces = 1 << 16;
// A read of all of a property, up to that size, in 32-bit units.
constexpr std::uint32_t kWholeProperty = kMaxTextBytes / 4;

enum class Atom : std::uint8_t {
    Clipboard,
    Utf8String,
    TextPlainUtf8,
    CompoundText,
    Text,
    Targets,
    Incr,
    Property,
    Count,
};
constexpr std::array<const char*, static_cast<std::size_t>(Atom::Count)> kAtomNames = {
    "CLIPBOARD",
    "UTF8_STRING",
    "text/plain;charset=utf-8",
    "COMPOUND_TEXT",
    "TEXT",
    "TARGETS",
    "INCR",
    // Where the owners put their answers, on a window of ours.
    "UIDEMOS_SELECTION",
};

void RoundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// What an owner made of one request.
struct Answer
{
    enum Kind : std::uint8_t {
        Data,     // it sent `bytes` of `type`, in units of `format` bits
        Refused,  // it cannot give that target: the next may do
        Failed,   // it did not answer in time, went away, or sent what cannot be read
    } kind = Failed;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::string bytes {};
};

class SelectionReader
{
public:
    // Opened on first use and kept; opened again after a lost connection. Shared with the
    // reads under way on their threads.
    static std::shared_ptr<SelectionReader> Get()
    {
        static std::shared_ptr<SelectionReader> reader;
        if (reader && xcb_connection_has_error(reader->c_))
            reader.reset();
        if (!reader && QGuiApplication::platformName() == QLatin1String("xcb")) {
            auto fresh = std::make_shared<SelectionReader>(QtDisplayName());
            if (fresh->Connected())
                reader = std::move(fresh);
        }
        return reader;
    }

    explicit SelectionReader(const char* display)
    {
        int screen = 0;
        c_ = xcb_connect(display, &screen);
        if (xcb_connection_has_error(c_))
            return;
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (; roots.rem && screen > 0; --screen)
            xcb_screen_next(&roots);
        if (!roots.rem)
            return;
        root_ = roots.data->root;
        std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> cookies {};
        for (std::size_t i = 0; i < kAtomNames.size(); ++i)
            cookies[i] = xcb_intern_atom(
                c_, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(kAtomNames[i])), kAtomNames[i]);
        for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
            const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookies[i], nullptr));
            atoms_[i] = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
            if (atoms_[i] == XCB_ATOM_NONE)
                root_ = XCB_WINDOW_NONE;
        }
    }
    ~SelectionReader() { xcb_disconnect(c_); }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool Connected() const { return !xcb_connection_has_error(c_) && root_ != XCB_WINDOW_NONE; }

    xcb_atom_t SelectionAtom(XSelectionName name) const
    {
        return name == XSelectionName::Primary ? xcb_atom_t {XCB_ATOM_PRIMARY} : A(Atom::Clipboard);
    }

    xcb_window_t Owner(xcb_atom_t selection) const
    {
        const XReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
        return reply ? reply->owner : xcb_window_t {XCB_WINDOW_NONE};
    }

    // One read at a time: a read keeps its state in the reader. Owner may be asked meanwhile.
    std::optional<QString> Read(xcb_atom_t selection)
    {
        const std::lock_guard<std::mutex> one(reading_);
        return ReadAlone(selection);
    }

private:
    std::optional<QString> ReadAlone(xcb_atom_t selection);
    std::mutex reading_;

    xcb_atom_t A(Atom atom) const { return atoms_[static_cast<std::size_t>(atom)]; }

    // The next event that `wanted` takes, or null once `deadline` has passed or the
    // connection is lost. Errors and other events are dropped: nothing here reports them.
    template <class Wanted>
    XReply<xcb_generic_event_t> WaitFor(Wanted&& wanted, Clock::time_point deadline);
    // Whether the event says that the owner went away.
    bool OwnerGone(const xcb_generic_event_t& event) const
    {
        return (event.response_type & 0x7F) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == owner_;
    }

    // Asks the owner for `target` and takes its answer, of `limit` 32-bit units at most.
    Answer Ask(xcb_atom_t selection, xcb_atom_t target, std::uint32_t limit);
    // The pieces of an incremental transfer into the property, until the empty one.
    Answer ReadIncrementally(xcb_atom_t property);
    // The owner's targets among the ones we can read, in the order we prefer them; all of
    // them when it does not list its targets.
    std::vector<xcb_atom_t> TextTargets(xcb_atom_t selection);
    std::optional<QString> Decode(const Answer& answer) const;

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, kAtomNames.size()> atoms_ {};
    // Of the read under way: the window that takes the answers and the owner's window.
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
};

template <class Wanted>
XReply<xcb_generic_event_t> SelectionReader::WaitFor(Wanted&& wanted, Clock::time_point deadline)
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            XReply<xcb_generic_event_t> held(event);
            if (wanted(*event))
                return held;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (xcb_connection_has_error(c_) || left <= 0)
            return nullptr;
        pollfd readable {xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left));  // an interruption only goes round again
    }
}

std::optional<QString> SelectionReader::ReadAlone(xcb_atom_t selection)
{
    owner_ = Owner(selection);
    if (owner_ == XCB_WINDOW_NONE)
        return std::nullopt;
    // A fresh window for each read, so that no late answer to an earlier one is taken for
    // this one's.
    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // An owner that goes away mid-transfer ends the wait at once.
    const std::uint32_t ownerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, owner_, XCB_CW_EVENT_MASK, &ownerEvents);
    const struct Cleanup
    {
        SelectionReader& reader;
        ~Cleanup()
        {
            // Nothing more from the owner's window, whose events would pile up unread.
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(reader.c_, reader.owner_, XCB_CW_EVENT_MASK, &none);
            xcb_destroy_window(reader.c_, reader.window_);
            RoundTrip(reader.c_);
            while (xcb_generic_event_t* event = xcb_poll_for_event(reader.c_))
                std::free(event);
            reader.window_ = reader.owner_ = XCB_WINDOW_NONE;
        }
    } cleanup {*this};

    Answer answer = Ask(selection, A(Atom::Utf8String), kWholeProperty);
    if (answer.kind == Answer::Refused) {
        for (const xcb_atom_t target : TextTargets(selection)) {
            answer = Ask(selection, target, kWholeProperty);
            if (answer.kind != Answer::Refused)
                break;
        }
    }
    return answer.kind == Answer::Data ? Decode(answer) : std::nullopt;
}

Answer SelectionReader::Ask(xcb_atom_t selection, xcb_atom_t target, std::uint32_t limit)
{
    xcb_convert_selection(c_, window_, selection, target, A(Atom::Property), XCB_CURRENT_TIME);
    xcb_flush(c_);
    const XReply<xcb_generic_event_t> event = WaitFor(
        [&](const xcb_generic_event_t& e) {
            return OwnerGone(e)
                || ((e.response_type & 0x7F) == XCB_SELECTION_NOTIFY
                    && reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == window_);
        },
        Clock::now() + kAnswerTime);
    if (!event || OwnerGone(*event))
        return {};
    const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(*event);
    if (notify.property == XCB_ATOM_NONE)
        return {.kind = Answer::Refused};
    // Deleted as it is read whole. A bounded read deletes it after, unless it starts an
    // incremental transfer, which the deletion would ask the owner to go on with.
    const bool whole = limit == kWholeProperty;
    const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, whole, window_, notify.property, XCB_GET_PROPERTY_TYPE_ANY, 0, limit), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};  // it named a property that it did not write
    if (reply->type == A(Atom::Incr))
        return whole ? ReadIncrementally(notify.property) : Answer {.kind = Answer::Refused};
    if (!whole || reply->bytes_after > 0)
        xcb_delete_property(c_, window_, notify.property);
    if (whole && reply->bytes_after > 0)
        return {};  // too much
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {.kind = Answer::Data,
            .type = reply->type,
            .format = reply->format,
            .bytes = std::string(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())))};
}

Answer SelectionReader::ReadIncrementally(xcb_atom_t property)
{
    // Deleting the INCR property, which reading it did, asks for the first piece.
    Answer whole {.kind = Answer::Data};
    for (int pieces = 0; pieces < kMaxPieces; ++pieces) {
        const XReply<xcb_generic_event_t> event = WaitFor(
            [&](const xcb_generic_event_t& e) {
                if (OwnerGone(e))
                    return true;
                if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                return notify.window == window_ && notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
            },
            Clock::now() + kAnswerTime);
        if (!event || OwnerGone(*event))
            return {};
        const XReply<xcb_get_property_reply_t> piece(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kWholeProperty), nullptr));
        if (!piece || piece->type == XCB_ATOM_NONE || piece->bytes_after > 0)
            return {};
        const auto size = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
        if (size == 0)
            return whole;
        if (pieces > 0 && (piece->type != whole.type || piece->format != whole.format))
            return {};  // one text comes in one type
        if (whole.bytes.size() + size > kMaxTextBytes)
            return {};
        whole.type = piece->type;
        whole.format = piece->format;
        whole.bytes.append(static_cast<const char*>(xcb_get_property_value(piece.get())), size);
    }
    return {};
}

std::vector<xcb_atom_t> SelectionReader::TextTargets(xcb_atom_t selection)
{
    std::vector<xcb_atom_t> preferred = {A(Atom::TextPlainUtf8), A(Atom::CompoundText), XCB_ATOM_STRING, A(Atom::Text)};
    const Answer targets = Ask(selection, A(Atom::Targets), kMaxTargets);
    if (targets.kind == Answer::Failed)
        return {};
    if (targets.kind != Answer::Data || targets.format != 32)
        return preferred;
    // Compared by number: naming the atoms would cost a request each.
    std::vector<xcb_atom_t> listed(targets.bytes.size() / sizeof(xcb_atom_t));
    std::copy_n(targets.bytes.data(), listed.size() * sizeof(xcb_atom_t), reinterpret_cast<char*>(listed.data()));
    std::erase_if(preferred, [&](xcb_atom_t t) { return std::find(listed.begin(), listed.end(), t) == listed.end(); });
    return preferred;
}

std::optional<QString> SelectionReader::Decode(const Answer& answer) const
{
    if (answer.format != 8)
        return std::nullopt;
    std::string_view bytes = answer.bytes;
    // Some owners end their text with a NUL, as a C string.
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    const auto size = static_cast<qsizetype>(bytes.size());
    if (answer.type == A(Atom::Utf8String) || answer.type == A(Atom::TextPlainUtf8))
        return QString::fromUtf8(bytes.data(), size);
    if (answer.type == XCB_ATOM_STRING)
        return QString::fromLatin1(bytes.data(), size);
    if (answer.type == A(Atom::CompoundText) || answer.type == A(Atom::Text))
        return DecodeCompoundText(bytes);
    return std::nullopt;
}

}  // namespace

XSelectionOwner OwnerOf(XSelectionName selection)
{
    const std::shared_ptr<SelectionReader> reader = SelectionReader::Get();
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!reader || !x11 || !x11->connection())
        return XSelectionOwner::Unknown;
    const xcb_window_t owner = reader->Owner(reader->SelectionAtom(selection));
    if (owner == XCB_WINDOW_NONE)
        return XSelectionOwner::Nobody;
    // The server makes the ids of a client's windows from that client's base.
    const xcb_setup_t& qt = *xcb_get_setup(x11->connection());
    return (owner & ~qt.resource_id_mask) == qt.resource_id_base ? XSelectionOwner::ThisProgram
                                                                 : XSelectionOwner::AnotherClient;
}

std::shared_future<std::optional<QString>> ReadXSelection(XSelectionName selection)
{
    std::promise<std::optional<QString>> text;
    std::shared_future<std::optional<QString>> later = text.get_future().share();
    std::shared_ptr<SelectionReader> reader = SelectionReader::Get();
    if (!reader) {
        text.set_value(std::nullopt);
        return later;
    }
    const xcb_atom_t atom = reader->SelectionAtom(selection);
    // The thread holds the reader, so that it outlives a reader dropped or the program's end.
    std::thread([reader = std::move(reader), atom, text = std::move(text)]() mutable {
        text.set_value(reader->Read(atom));
    }).detach();
    return later;
}

}  // namespace platform

// Last, since Xlib's macros (Expose, None, Bool) clash with Qt's names above.
#include <X11/Xlib.h>

namespace platform {
namespace {

const char* QtDisplayName()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->display() ? DisplayString(x11->display()) : nullptr;
}

}  // namespace
}  // namespace platform
