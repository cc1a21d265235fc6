#include "platform/XcbTitles.h"

#include "platform/CompoundText.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// A window whose list of properties is longer than this is asked for its names instead.
constexpr std::size_t kMaxListedProperties = 64;
constexpr std::size_t kListReplyBytes = 32 + 4 * kMaxListedProperties;  // as a rule

}  // namespace

QString XcbTitleReader::Text(const xcb_get_property_reply_t& reply) const
{
    const XcbAtoms& atoms = *x_.Atoms();
    if (reply.format != 8)
        return {};
    std::string_view bytes(static_cast<const char*>(xcb_get_property_value(&reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(&reply)));
    bytes = bytes.substr(0, bytes.find('\0'));
    const auto size = static_cast<qsizetype>(bytes.size());
    if (reply.type == atoms.utf8String)
        return QString::fromUtf8(bytes.data(), size);  // invalid sequences become U+FFFD
    if (reply.type == XCB_ATOM_STRING || reply.type == atoms.cString)
        return QString::fromLatin1(bytes.data(), size);
    if (reply.type == atoms.compoundText)
        return DecodeCompoundText(bytes);
    return {};
}

XcbTitleReader::Reading XcbTitleReader::ReadTopLevels(std::span<const HWND> windows)
{
    return Read(windows, true);
}

std::vector<QString> XcbTitleReader::ReadClients(std::span<const HWND> windows)
{
    return Read(windows, false).titles;
}

XcbTitleReader::Reading XcbTitleReader::Read(std::span<const HWND> windows, bool topLevels)
{
    const std::size_t n = windows.size();
    xcb_connection_t* const c = x_.Connection();
    const XcbAtoms& atoms = *x_.Atoms();
    Reading reading;
    std::vector<QString>& titles = reading.titles;
    std::vector<bool>& gone = reading.gone;
    titles.resize(n);
    gone.assign(n, false);
    // What to ask for at the next reading, and WM_STATE where the list of properties told.
    std::vector<Ask> asked;
    if (topLevels)
        asked.assign(n, Ask::NetWmName);
    reading.wmState.assign(n, WmStateKnown::Unknown);
    std::vector<QString> wronglyTyped(n);
    struct Asked
    {
        xcb_get_property_cookie_t netWmName;
        std::optional<xcb_get_property_cookie_t> wmName;
        xcb_list_properties_cookie_t properties;
    };
    std::vector<Asked> asks(n);
    std::vector<Ask> ways(n, Ask::NetWmName);
    // Names that the first answers showed a need for: WM_NAME alone, or both names where
    // the list of properties holds one of them.
    std::vector<std::size_t> late;
    std::vector<bool> lateBoth(n, false);
    std::vector<bool> netMissing(n, false);  // _NET_WM_NAME does not exist
    const auto takeNetWmName = [&](std::size_t i, xcb_get_property_cookie_t cookie) {
        const auto reply = x_.TakeProperty(cookie);
        QString text = reply ? Text(*reply) : QString();
        if (!reply || (reply->type == atoms.utf8String && !text.isEmpty())) {  // gone, or titled
            gone[i] = !reply;
            titles[i] = std::move(text);
            return true;
        }
        wronglyTyped[i] = std::move(text);
        netMissing[i] = reply->type == XCB_ATOM_NONE;
        return false;
    };
    const auto takeWmName = [&](std::size_t i, xcb_get_property_cookie_t cookie) {
        const auto reply = x_.TakeProperty(cookie);
        gone[i] = !reply;
        if (reply)
            titles[i] = Text(*reply);
        if (titles[i].isEmpty())
            titles[i] = std::move(wronglyTyped[i]);
        if (topLevels)  // what to ask for at the next reading
            asked[i] = reply && netMissing[i] && reply->type == XCB_ATOM_NONE ? Ask::Properties : Ask::BothNames;
    };
    Pipelined(
        c, n,
        [&](std::size_t i) {
            ways[i] = topLevels ? AskedBefore(i, windows[i]) : Ask::NetWmName;
            if (ways[i] == Ask::Properties) {
                asks[i].properties = xcb_list_properties(c, windows[i]);
                return kListReplyBytes;
            }
            asks[i].netWmName = x_.AskNetWmName(windows[i]);
            if (ways[i] == Ask::BothNames)
                asks[i].wmName = x_.AskWmName(windows[i]);
            return asks[i].wmName ? 2 * kPropertyReplyBytes : kPropertyReplyBytes;
        },
        [&](std::size_t i) {
            if (ways[i] == Ask::Properties) {
                bool wmState = false;
                switch (TakeNames(asks[i].properties, wmState)) {
                case Names::Gone: gone[i] = true; break;
                case Names::None:
                    if (topLevels) {
                        asked[i] = Ask::Properties;
                        reading.wmState[i] = wmState ? WmStateKnown::Listed : WmStateKnown::Unlisted;
                    }
                    break;
                case Names::Some:
                    lateBoth[i] = true;
                    late.push_back(i);
                    break;
                case Names::Unlisted:
                    if (topLevels)
                        asked[i] = Ask::BothNames;
                    break;
                }
                return;
            }
            if (takeNetWmName(i, asks[i].netWmName)) {
                if (asks[i].wmName)
                    xcb_discard_reply(c, asks[i].wmName->sequence);
                return;
            }
            if (asks[i].wmName)
                takeWmName(i, *asks[i].wmName);
            else
                late.push_back(i);
        });
    std::vector<Asked> lateAsks(late.size());
    Pipelined(
        c, late.size(),
        [&](std::size_t k) {
            const std::size_t i = late[k];
            if (lateBoth[i])
                lateAsks[k].netWmName = x_.AskNetWmName(windows[i]);
            lateAsks[k].wmName = x_.AskWmName(windows[i]);
            return lateBoth[i] ? 2 * kPropertyReplyBytes : kPropertyReplyBytes;
        },
        [&](std::size_t k) {
            const std::size_t i = late[k];
            if (lateBoth[i] && takeNetWmName(i, lateAsks[k].netWmName)) {
                xcb_discard_reply(c, lateAsks[k].wmName->sequence);
                return;
            }
            takeWmName(i, *lateAsks[k].wmName);
        });
    if (topLevels) {
        before_.windows.assign(windows.begin(), windows.end());
        before_.asked = std::move(asked);
        before_.byWindow.reset();
    }
    return reading;
}

XcbTitleReader::Names XcbTitleReader::TakeNames(xcb_list_properties_cookie_t cookie, bool& wmState)
{
    xcb_generic_error_t* error = nullptr;
    XReply<xcb_list_properties_reply_t> reply(xcb_list_properties_reply(x_.Connection(), cookie, &error));
    std::free(error);
    if (!reply)
        return Names::Gone;
    const xcb_atom_t* atoms = xcb_list_properties_atoms(reply.get());
    const int count = xcb_list_properties_atoms_length(reply.get());
    wmState = std::find(atoms, atoms + count, x_.Atoms()->wmState) != atoms + count;
    if (std::any_of(atoms, atoms + count,
                    [wanted = x_.Atoms()->netWmName](xcb_atom_t a) { return a == wanted || a == XCB_ATOM_WM_NAME; }))
        return Names::Some;
    return static_cast<std::size_t>(count) > kMaxListedProperties ? Names::Unlisted : Names::None;
}

XcbTitleReader::Ask XcbTitleReader::AskedBefore(std::size_t place, HWND w)
{
    if (place < before_.windows.size() && before_.windows[place] == w)
        return before_.asked[place];
    if (!before_.byWindow) {
        before_.byWindow.emplace();
        for (std::size_t i = 0; i < before_.windows.size(); ++i)
            if (before_.asked[i] != Ask::NetWmName)
                before_.byWindow->emplace(before_.windows[i], before_.asked[i]);
    }
    const auto it = before_.byWindow->find(w);
    return it != before_.byWindow->end() ? it->second : Ask::NetWmName;
}

}  // namespace platform
