// Turning flag values into request-body members: each setter adds its key
// only under its condition, replacing a key of the same name from --filter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/json/value.h"

namespace tv::cmd {

// A JSON list of texts.
json::Value TextList(const std::vector<std::string>& items);

// key = text, when the text is not empty.
void SetText(json::Object& body, std::string_view key, std::string_view text);
// key = the comma list of text, when that list is not empty.
void SetList(json::Object& body, std::string_view key, std::string_view text);
// key = the date normalised to UTC (a bare date: end of day when endOfDay),
// when not empty; an unreadable date fails with the normaliser's error.
Error SetDate(json::Object& body, std::string_view key, std::string_view text, bool endOfDay);

}  // namespace tv::cmd
