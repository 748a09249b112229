// Blocks of styled text: lines separated by "\n", which may hold the style
// sequences of Style::Render. Widths are display widths (cells) with those
// sequences not counted. Everything here takes text that is already inert
// (see inert.h); control characters are not measured sensibly otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/style.h"

namespace tv::ui {

// Cells a single line takes, style sequences not counted.
size_t LineWidth(std::string_view line);
// The widest line of a block.
size_t Width(std::string_view block);
// Number of lines ("" is one empty line).
size_t Height(std::string_view block);
std::vector<std::string_view> Lines(std::string_view block);

// The line cut to at most `width` cells; a wide character that would
// straddle the edge is left out. Style sequences are kept, and a reset is
// appended when the line is cut inside a style.
std::string CutLine(std::string_view line, size_t width);
// The line padded with blanks on the right to `width` cells (never cut).
std::string PadLine(std::string_view line, size_t width);
// The line wrapped to lines of at most `width` cells: at blanks where it
// can, inside a word where a word is longer than the width. The style in
// force at a break is carried to the next line.
std::vector<std::string> WrapLine(std::string_view line, size_t width);

// Blank cells around a block; every line comes out as wide as the widest.
std::string Pad(std::string_view block, size_t top, size_t right, size_t bottom, size_t left);

// A box with a rounded border ("╭─╮", "│", "╰─╯") in `border` around the
// content, whose inner size is `width` × `height` cells: longer lines are
// wrapped, shorter ones padded with blanks, missing lines added blank;
// content taller than `height` is not cut.
std::string Panel(std::string_view content, size_t width, size_t height, const Style& border);

// Blocks side by side, top-aligned: each block padded to its own width and
// the shorter ones with blank lines to the tallest.
std::string JoinHorizontal(const std::vector<std::string>& blocks);
// Blocks one under another, left-aligned, every line padded to the widest.
std::string JoinVertical(const std::vector<std::string>& blocks);

}  // namespace tv::ui
