/*
 * Turns text into blocks of lines and combines such blocks. PanelLines and SideBySide join lines
 * into text for the platform's drawing functions and split the result again, so callers deal only
 * with lists of lines. Widths come from the platform's line measure, not from the byte length.
 */
#include "tui/paint.h"

#include <algorithm>

#include "platform/ui/block.h"

namespace tv::tui {

std::string Fg(std::string_view s, int colour) { return ui::Style().Foreground(colour).Render(s); }
std::string Bold(std::string_view s) { return ui::Style().Bold().Render(s); }

Lines SplitLines(std::string_view text) {
  Lines out;
  for (auto l : ui::Lines(text)) out.emplace_back(l);
  return out;
}

std::string JoinLines(const Lines& lines) {
  std::string out;
  size_t n = 0;
  for (const auto& l : lines) n += l.size() + 1;
  out.reserve(n);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

size_t WidthOf(std::string_view line) { return ui::LineWidth(line); }

std::string FitWidth(std::string_view line, int width) {
  size_t w = static_cast<size_t>(std::max(width, 0));
  // Padding after the cut keeps the width exact even if the cut ends short of it, as it may at a
  // double-width character.
  if (ui::LineWidth(line) > w) return ui::PadLine(ui::CutLine(line, w), w);
  return ui::PadLine(line, w);
}

Lines PanelLines(int width, int height, int borderColour, std::string_view content) {
  size_t w = static_cast<size_t>(std::max(width, 1));
  size_t h = static_cast<size_t>(std::max(height, 0));
  // Wrap first, then cut to the height: the platform box never cuts.
  Lines body;
  for (auto line : ui::Lines(content)) {
    for (auto& piece : ui::WrapLine(line, w)) {
      // Leaves only the loop over the pieces; the same test below ends the outer loop. With height
      // 0 nothing is kept.
      if (body.size() == h) break;
      body.push_back(std::move(piece));
    }
    if (body.size() == h) break;
  }
  return SplitLines(ui::Panel(JoinLines(body), w, h, ui::Style().Foreground(borderColour)));
}

Lines SideBySide(const std::vector<Lines>& blocks) {
  std::vector<std::string> texts;
  texts.reserve(blocks.size());
  for (const auto& b : blocks) texts.push_back(JoinLines(b));
  return SplitLines(ui::JoinHorizontal(texts));
}

void Append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace tv::tui
