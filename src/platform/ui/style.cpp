/*
 * Builds escape sequences for bold and palette colour and wraps each line of a text in them,
 * leaving out colour while the process-wide atomic switch is off.
 */
#include "platform/ui/style.h"

#include <atomic>
#include <cstdlib>

namespace tv::ui {
namespace {

std::atomic<bool> g_color{true};

}  // namespace

void SetColorEnabled(bool on) { g_color = on; }
bool ColorEnabled() { return g_color; }

bool ColorAllowedByEnvironment() {
  const char* v = std::getenv("NO_COLOR");
  return v == nullptr || *v == '\0';
}

std::string Style::Prefix() const {
  // The default of -1 fails this range check. Bold with colour 12 gives "\x1b[1;38;5;12m"; bold
  // alone gives "\x1b[1m".
  bool color = fg_ >= 0 && fg_ <= 255 && ColorEnabled();
  if (!bold_ && !color) return {};
  std::string s = "\x1b[";
  if (bold_) s += "1";
  if (color) {
    if (bold_) s += ';';
    s += "38;5;";
    s += std::to_string(fg_);
  }
  s += 'm';
  return s;
}

std::string Style::Render(std::string_view text) const {
  std::string pre = Prefix();
  if (pre.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Empty lines get no codes, so "a\n\nb" keeps a bare middle line.
    if (!line.empty()) {
      out += pre;
      out += line;
      out += kReset;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

}  // namespace tv::ui
