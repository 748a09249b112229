// Pieces of the WinHTTP transport: text conversion and the translation of
// WinHTTP's error codes into the messages the libcurl transport gives, so a
// failure reads the same on every platform.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace tv::http::internal {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Where a request goes, for the messages.
struct Target {
  std::string host;  // without brackets
  unsigned port = 0;
};

// How far the transfer got when it failed: the same WinHTTP code means
// different things before the answer and inside its body.
enum class Stage { Connect, Answer, Body };

// A TransportError (curl's code and words), a TimeoutError for
// ERROR_WINHTTP_TIMEOUT, or a plain error for codes without a curl match.
// elapsed is the time since the request started.
Error WinHttpFailure(unsigned long code, const Target& where, Stage stage = Stage::Connect,
                     std::chrono::milliseconds elapsed = {});

}  // namespace tv::http::internal
