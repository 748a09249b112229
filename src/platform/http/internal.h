// Checks shared by the client and the transports.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/http/http.h"

namespace tv::http::internal {

// Only http and https with a host can be requested.
Error CheckRequestURL(const URL& u);
// An RFC 7230 token (method and header names).
bool IsToken(std::string_view s);
// Names must be tokens and values free of CR, LF and NUL, so nothing can be
// smuggled into the request.
Error CheckHeaders(const std::vector<Header>& headers);

}  // namespace tv::http::internal
