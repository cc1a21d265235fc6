#pragma once
// The text of an X selection (CLIPBOARD, PRIMARY) that another client owns, read over a
// connection of our own: a bounded number of requests, each answer awaited a bounded time,
// and no atom's name ever asked for, whatever the owner offers or sends.

#include <QString>

#include <future>
#include <optional>

namespace platform {

enum class XSelectionName { Clipboard, Primary };

enum class XSelectionOwner { Unknown, Nobody, ThisProgram, AnotherClient };

// Who owns the selection on the X display that Qt shows on, as the server says: Unknown where
// Qt does not run on X or the display cannot be reached.
XSelectionOwner OwnerOf(XSelectionName selection);

// The selection's text as its owner gives it: UTF8_STRING or text/plain;charset=utf-8 as
// UTF-8, else COMPOUND_TEXT, STRING or TEXT, from the first the owner does not refuse.
// Nothing when there is no owner, when it refuses them all, sends what is not text, or
// does not answer within five seconds (for each piece of an incremental transfer too).
// Read on a thread of its own, so that the event loop goes on meanwhile.
std::shared_future<std::optional<QString>> ReadXSelection(XSelectionName selection);

}  // namespace platform
