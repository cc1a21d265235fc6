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

// One reading of the titles of some windows, in two rounds of pipelined requests: first what
// each window needed at the last reading, then what the first answers showed a need for.
class XcbTitleReader::Pass
{
public:
    Pass(XcbTitleReader& reader, std::span<const HWND> windows, bool topLevels);

    // Each window asked for what it needed at the last reading (below the top level, for
    // _NET_WM_NAME), and its answers taken in the order asked.
    void FirstRound();
    // WM_NAME where _NET_WM_NAME gave no title, and both names where the list of properties
    // holds one of them.
    void LateRound();

    Reading reading;
    // What each top-level window is to be asked for at the next reading.
    std::vector<Ask> next;

private:
    struct Asked
    {
        xcb_get_property_cookie_t netWmName;
        std::optional<xcb_get_property_cookie_t> wmName;
        xcb_list_properties_cookie_t properties;
    };

    std::size_t AskFirst(std::size_t i);
    void TakeFirst(std::size_t i);
    // What the list of the window's properties says of its names and of WM_STATE.
    void TakeListed(std::size_t i);
    std::size_t AskLate(std::size_t k);
    void TakeLate(std::size_t k);
    // True when _NET_WM_NAME settles the title: the window is gone, or titled in UTF-8.
    bool TakeNetWmName(std::size_t i, xcb_get_property_cookie_t cookie);
    void TakeWmName(std::size_t i, xcb_get_property_cookie_t cookie);

    XcbTitleReader& reader_;
    std::span<const HWND> windows_;
    bool topLevels_;
    xcb_connection_t* const c_;
    const XcbAtoms& atoms_;
    std::vector<Ask> ways_;
    std::vector<Asked> asks_;
    std::vector<QString> wronglyTyped_;  // a _NET_WM_NAME of another type, kept for an empty WM_NAME
    std::vector<bool> netMissing_;       // _NET_WM_NAME does not exist
    std::vector<std::size_t> late_;      // the windows of the late round, in the order asked
    std::vector<bool> lateBoth_;         // both names, not WM_NAME alone
    std::vector<Asked> lateAsks_;
};

XcbTitleReader::Pass::Pass(XcbTitleReader& reader, std::span<const HWND> windows, bool topLevels)
    : reader_(reader), windows_(windows), topLevels_(topLevels), c_(reader.x_.Connection()), atoms_(*reader.x_.Atoms())
{
    const std::size_t n = windows.size();
    reading.titles.resize(n);
    reading.gone.assign(n, false);
    if (topLevels)
        next.assign(n, Ask::NetWmName);
    reading.wmState.assign(n, WmStateKnown::Unknown);
    wronglyTyped_.resize(n);
    asks_.resize(n);
    ways_.assign(n, Ask::NetWmName);
    lateBoth_.assign(n, false);
    netMissing_.assign(n, false);
}

void XcbTitleReader::Pass::FirstRound()
{
    Pipelined(
        c_, windows_.size(), [this](std::size_t i) { return AskFirst(i); }, [this](std::size_t i) { TakeFirst(i); });
}

void XcbTitleReader::Pass::LateRound()
{
    lateAsks_.resize(late_.size());
    Pipelined(
        c_, late_.size(), [this](std::size_t k) { return AskLate(k); }, [this](std::size_t k) { TakeLate(k); });
}

std::size_t XcbTitleReader::Pass::AskFirst(std::size_t i)
{
    ways_[i] = topLevels_ ? reader_.AskedBefore(i, windows_[i]) : Ask::NetWmName;
    if (ways_[i] == Ask::Properties) {
        asks_[i].properties = xcb_list_properties(c_, windows_[i]);
        return kListReplyBytes;
    }
    asks_[i].netWmName = reader_.x_.AskNetWmName(windows_[i]);
    if (ways_[i] == Ask::BothNames)
        asks_[i].wmName = reader_.x_.AskWmName(windows_[i]);
    return asks_[i].wmName ? 2 * kPropertyReplyBytes : kPropertyReplyBytes;
}

void XcbTitleReader::Pass::TakeFirst(std::size_t i)
{
    if (ways_[i] == Ask::Properties) {
        TakeListed(i);
        return;
    }
    if (TakeNetWmName(i, asks_[i].netWmName)) {
        if (asks_[i].wmName)
            xcb_discard_reply(c_, asks_[i].wmName->sequence);
        return;
    }
    if (asks_[i].wmName)
        TakeWmName(i, *asks_[i].wmName);
    else
        late_.push_back(i);
}

void XcbTitleReader::Pass::TakeListed(std::size_t i)
{
    bool wmState = false;
    switch (reader_.TakeNames(asks_[i].properties, wmState)) {
    case Names::Gone: reading.gone[i] = true; break;
    case Names::None:
        if (topLevels_) {
            next[i] = Ask::Properties;
            reading.wmState[i] = wmState ? WmStateKnown::Listed : WmStateKnown::Unlisted;
        }
        break;
    case Names::Some:
        lateBoth_[i] = true;
        late_.push_back(i);
        break;
    case Names::Unlisted:
        if (topLevels_)
            next[i] = Ask::BothNames;
        break;
    }
}

std::size_t XcbTitleReader::Pass::AskLate(std::size_t k)
{
    const std::size_t i = late_[k];
    if (lateBoth_[i])
        lateAsks_[k].netWmName = reader_.x_.AskNetWmName(windows_[i]);
    lateAsks_[k].wmName = reader_.x_.AskWmName(windows_[i]);
    return lateBoth_[i] ? 2 * kPropertyReplyBytes : kPropertyReplyBytes;
}

void XcbTitleReader::Pass::TakeLate(std::size_t k)
{
    const std::size_t i = late_[k];
    if (lateBoth_[i] && TakeNetWmName(i, lateAsks_[k].netWmName)) {
        xcb_discard_reply(c_, lateAsks_[k].wmName->sequence);
        return;
    }
    TakeWmName(i, *lateAsks_[k].wmName);
}

bool XcbTitleReader::Pass::TakeNetWmName(std::size_t i, xcb_get_property_cookie_t cookie)
{
    const auto reply = reader_.x_.TakeProperty(cookie);
    QString text = reply ? reader_.Text(*reply) : QString();
    if (!reply || (reply->type == atoms_.utf8String && !text.isEmpty())) {
        reading.gone[i] = !reply;
        reading.titles[i] = std::move(text);
        return true;
    }
    wronglyTyped_[i] = std::move(text);
    netMissing_[i] = reply->type == XCB_ATOM_NONE;
    return false;
}

void XcbTitleReader::Pass::TakeWmName(std::size_t i, xcb_get_property_cookie_t cookie)
{
    const auto reply = reader_.x_.TakeProperty(cookie);
    reading.gone[i] = !reply;
    if (reply)
        reading.titles[i] = reader_.Text(*reply);
    if (reading.titles[i].isEmpty())
        reading.titles[i] = std::move(wronglyTyped_[i]);
    if (topLevels_)
        next[i] = reply && netMissing_[i] && reply->type == XCB_ATOM_NONE ? Ask::Properties : Ask::BothNames;
}

XcbTitleReader::Reading XcbTitleReader::Read(std::span<const HWND> windows, bool topLevels)
{
    Pass pass(*this, windows, topLevels);
    pass.FirstRound();
    pass.LateRound();
    if (topLevels) {
        before_.windows.assign(windows.begin(), windows.end());
        before_.asked = std::move(pass.next);
        before_.byWindow.reset();
    }
    return std::move(pass.reading);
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
