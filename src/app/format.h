// The output formats, parsed once from --output into a value that the rest
// of the run passes around.
#pragma once

#include <array>
#include <string_view>

#include "platform/core/error.h"

namespace tv::app {

enum class Format { Table, JSON, JSONL, CSV };

// The names --output accepts, in the order help and completion list them.
inline constexpr std::array<std::string_view, 4> kFormatNames{"table", "json", "jsonl", "csv"};

// name is trimmed and compared without regard to case; empty means table.
// Anything else fails with "unsupported output format %q", quoting name as
// given.
Result<Format> ParseFormat(std::string_view name);

}  // namespace tv::app
