/*
 * Maps an output format name to its Format by comparing a trimmed, lowercased copy with fixed
 * names, so " JSONL " gives Format::JSONL.
 */
#include "app/format.h"

#include "platform/core/strings.h"

namespace tv::app {

Result<Format> ParseFormat(std::string_view name) {
  std::string f = ToLowerASCII(TrimSpace(name));
  if (f.empty() || f == "table") return Format::Table;
  if (f == "json") return Format::JSON;
  if (f == "jsonl") return Format::JSONL;
  if (f == "csv") return Format::CSV;
  return NewError("unsupported output format " + Quote(name));
}

}  // namespace tv::app
