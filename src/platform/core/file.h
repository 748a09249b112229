// Reading a whole file named by a UTF-8 path.
#pragma once

#include <string>

#include "platform/core/error.h"

namespace tv {

// The file's bytes. On Windows the path is opened in its wide form, so
// names outside the ANSI code page work. Errors: "open <path>: <reason>",
// "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace tv
