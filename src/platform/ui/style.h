// Text styles: bold and a foreground colour of the terminal's 256-colour
// palette, with a process-wide switch that turns colour off.
#pragma once

#include <string>
#include <string_view>

namespace tv::ui {

class Style {
 public:
  Style() = default;
  Style& Bold(bool on = true) {
    bold_ = on;
    return *this;
  }
  // A palette entry 0-255; -1 for the terminal's own colour.
  Style& Foreground(int color) {
    fg_ = color;
    return *this;
  }
  bool bold() const { return bold_; }
  int foreground() const { return fg_; }

  // `text` with the style's attributes, set and reset on every line so that
  // lines can be cut, padded and joined one by one. A style with nothing to
  // set (or only a colour while colour is off) returns the text unchanged.
  std::string Render(std::string_view text) const;
  // The escape sequence that switches the style on ("" when there is none).
  std::string Prefix() const;

 private:
  bool bold_ = false;
  int fg_ = -1;
};

// Whether Render emits colours; on by default. Bold stays either way.
void SetColorEnabled(bool on);
bool ColorEnabled();
// False when the NO_COLOR environment variable is set and not empty.
bool ColorAllowedByEnvironment();

inline constexpr std::string_view kReset = "\x1b[0m";

}  // namespace tv::ui
