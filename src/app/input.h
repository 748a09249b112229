// Input helpers shared by the commands: comma lists, JSON filters, dates, key masking.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/json/value.h"

namespace tv::app {

// Splits on commas, trims each piece, drops empty pieces; order and duplicates kept.
std::vector<std::string> ParseCSV(std::string_view text);

// The filter object from an inline text or "@file", else (with read_stdin)
// the first JSON value on `in`, else a new empty object. A JSON null gives
// no object. Numbers become doubles.
Result<std::optional<json::Object>> LoadJSONObject(std::string_view filter, bool read_stdin, std::istream& in);

// Dates and times to UTC RFC 3339 with "Z"; a bare date is the start of the
// day, or 23:59:59 with end_of_day. Empty input gives empty output.
Result<std::string> NormalizeTimeInput(std::string_view text, bool end_of_day);

// First and last four bytes of a key with the middle masked; short keys fully masked.
std::string MaskSecret(std::string_view text);

}  // namespace tv::app
