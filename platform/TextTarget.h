#pragma once
// The TEXT target of the program's clipboard and primary selection, as a classic edit box
// gives it to other clients: Qt gives Latin-1 with a question mark for every other character.

namespace platform {

// From now on, another client that asks for the program's selection as TEXT gets it as an
// ICCCM STRING where the text is Latin-1, else as COMPOUND_TEXT (EncodeCompoundText). A text
// too long for one request is left to Qt, which sends it in pieces. Does nothing on other
// platforms.
void AnswerTextTarget();

}  // namespace platform
