// Text from outside (a service, a file, the command line) made safe to show
// on a terminal: characters that a terminal acts on instead of showing are
// written as visible escapes.
#pragma once

#include <string>
#include <string_view>

namespace tv::text {

// True for the characters a terminal acts on instead of showing: C0 controls,
// DEL, C1 controls and the bidirectional embeddings, overrides and isolates.
bool IsTerminalControl(char32_t c);

// True when s has nothing Inert would change.
bool IsInert(std::string_view s);

// s with every character a terminal could act on spelled out: line feed,
// carriage return and tab as \n \r \t, other C0 controls and DEL as \xHH
// (ESC is \x1b), C1 controls (U+0080 to U+009F) and the bidirectional
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069)
// as \uHHHH, and each byte of invalid UTF-8 as \xHH. Everything else,
// backslashes included, stays as it is.
std::string Inert(std::string_view s);
// The same, appended to out.
void AppendInert(std::string& out, std::string_view s);

}  // namespace tv::text
