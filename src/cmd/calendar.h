// The calendar command's argument checks and payload shaping, shared with
// its tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/json/value.h"
#include "tervano/endpoints.h"

namespace tv::cmd {

inline constexpr std::string_view kCalendarTool = tervano::endpoints::CalendarTool;

const std::vector<std::string_view>& calendarCategories();
const std::vector<std::string_view>& calendarDefaultColumns();
// The allowed filter keys, sorted, joined with ", ".
std::string allowedKeyList();
bool isAllowedCalendarKey(std::string_view key);

// The first value not exactly in allowed fails with
// "invalid --<flag> value "<v>" (allowed: a, b, ...)".
Error validateEnum(std::string_view flag, const std::vector<std::string>& values,
                   const std::vector<std::string_view>& allowed);
// Type checks, then category, sort field and direction normalised and checked.
Error normalizeAndValidateCalendarArgs(json::Object& args);
// Rows without "category" take it from "coinMarketCalCategories".
json::Value aliasCalendarCategory(json::Value v);

}  // namespace tv::cmd
