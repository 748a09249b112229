// Reading a whole file named by a UTF-8 path.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace tv {

// The file's bytes. On Windows the path is opened in its wide form, so
// names outside the ANSI code page work. Errors: "open <path>: <reason>",
// "read <path>: <reason>", "read <path>: larger than <max_bytes> bytes" (reading
// stops there, so an endless source such as /dev/zero cannot fill the memory).
Result<std::string> ReadWholeFile(const std::string& path, size_t max_bytes = SIZE_MAX);

}  // namespace tv
