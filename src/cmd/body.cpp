#include "cmd/body.h"

#include "app/input.h"
#include "cmd/helpers.h"

namespace tv::cmd {

json::Value textList(const std::vector<std::string>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const auto& s : items) out.emplace_back(s);
  return json::Value(std::move(out));
}

void setText(json::Object& body, std::string_view key, std::string_view text) {
  if (!text.empty()) body.set(std::string(key), json::Value(text));
}

void setList(json::Object& body, std::string_view key, std::string_view text) {
  auto items = csvValues(text);
  if (!items.empty()) body.set(std::string(key), textList(items));
}

Error setDate(json::Object& body, std::string_view key, std::string_view text, bool endOfDay) {
  auto normalized = app::NormalizeTimeInput(text, endOfDay);
  if (!normalized) return normalized.error();
  setText(body, key, *normalized);
  return {};
}

}  // namespace tv::cmd
