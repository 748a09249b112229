// Drawing helpers of the browser over the platform's boxes: every block is a
// list of lines, and a box's lines are exactly as wide as the box and as
// many as its height, so the layouts add up to the terminal's size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/style.h"

namespace tv::tui {

using Lines = std::vector<std::string>;

inline constexpr int kGrey = 8, kRed = 9, kGreen = 10, kBlue = 12;

std::string Fg(std::string_view s, int colour);
std::string Bold(std::string_view s);

Lines SplitLines(std::string_view text);
std::string JoinLines(const Lines& lines);
size_t WidthOf(std::string_view line);
// The line cut to at most width cells and padded with blanks to exactly width.
std::string FitWidth(std::string_view line, int width);
// A rounded box of inner size width x height around the content: lines
// wrapped at the width and padded to it; content taller than the box is cut
// so the box keeps its size.
Lines PanelLines(int width, int height, int borderColour, std::string_view content);
// Blocks side by side, top-aligned.
Lines SideBySide(const std::vector<Lines>& blocks);
void Append(Lines& to, const Lines& more);

}  // namespace tv::tui
