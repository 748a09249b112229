// Keeping the credentials out of what is printed: text that came from the
// server, and URLs (ours, but possibly with a password in them).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace tv::tervano {

// text with every occurrence of apiKey replaced by "redacted"; a key shorter
// than four bytes changes nothing. Every error line, reason or verbose line that shows text
// the server sent passes through this, since a server may echo the key.
std::string RedactAPIKey(std::string_view text, std::string_view apiKey);

// url with the password of its user information shown as "redacted" (the
// user name stays): "http://me:pw@host/" becomes "http://me:redacted@host/".
std::string RedactURLPassword(std::string_view url);

// err with the key and the password of url taken out of its text, the same
// error (kind and exit code intact) when there is nothing to take out.
Error RedactError(Error err, std::string_view apiKey, std::string_view url);

}  // namespace tv::tervano
