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

inline constexpr std::string_view kCalendarTool = tervano::endpoints::kCalendarTool;

// The allowed filter keys, sorted, joined with ", ".
std::string allowedKeyList();
bool IsAllowedCalendarKey(std::string_view key);

// Type checks, then category, sort field and direction normalised and checked.
Error normalizeAndValidateCalendarArgs(json::Object& args);
// Rows without "category" take it from "coinMarketCalCategories".
json::Value aliasCalendarCategory(json::Value v);

}  // namespace tv::cmd
