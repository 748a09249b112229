/*
 * Writes flag texts into a JSON request body. A text that yields nothing leaves the body alone, so
 * a value already under that key survives an unset flag.
 */
#include "cmd/body.h"

#include "app/input.h"
#include "cmd/helpers.h"

namespace tv::cmd {

json::Value TextList(const std::vector<std::string>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const auto& s : items) out.emplace_back(s);
  return json::Value(std::move(out));
}

void SetText(json::Object& body, std::string_view key, std::string_view text) {
  if (!text.empty()) body.set(std::string(key), json::Value(text));
}

void SetList(json::Object& body, std::string_view key, std::string_view text) {
  auto items = csvValues(text);
  if (!items.empty()) body.set(std::string(key), TextList(items));
}

Error SetDate(json::Object& body, std::string_view key, std::string_view text, bool endOfDay) {
  auto normalized = app::NormalizeTimeInput(text, endOfDay);
  // Returning here leaves the body unchanged when the date cannot be read.
  if (!normalized) return normalized.error();
  SetText(body, key, *normalized);
  return {};
}

}  // namespace tv::cmd
