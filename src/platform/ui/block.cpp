/*
 * Measures, cuts, wraps and joins blocks of terminal text, whose lines may carry escape sequences.
 * LineWidth, CutLine and WrapLine step over sequences with EscapeLen at no width and take other
 * characters by the widths of GlyphAt, so measuring and cutting agree. Pad, Panel and the two
 * joins build on these: they split with Lines and fill short lines with PadLine so that the rows
 * line up. The views from Lines point into the block passed in, which has to outlive them.
 */
#include "platform/ui/block.h"

#include <algorithm>

#include "platform/core/strings.h"
#include "platform/text/width.h"

namespace tv::ui {
namespace {

// Length of the escape sequence at s[i] (s[i] is Esc): a CSI sequence up to
// its final byte, else the Esc and the byte after it.
size_t EscapeLen(std::string_view s, size_t i) {
  if (i + 1 < s.size() && s[i + 1] == '[') {
    size_t j = i + 2;
    while (j < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      if (c >= 0x40 && c <= 0x7e) return j + 1 - i;
      ++j;
    }
    // An unfinished sequence takes the rest of the line, so a caller that adds this length never
    // steps past the end.
    return s.size() - i;
  }
  return std::min<size_t>(2, s.size() - i);
}

bool IsReset(std::string_view esc) { return esc == "\x1b[0m" || esc == "\x1b[m"; }

// One character of a line: its bytes and cells.
struct Glyph {
  size_t len;
  size_t width;
};

Glyph GlyphAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, c >= 0x20 && c < 0x7f ? size_t{1} : size_t{0}};
  Rune r = DecodeRune(s, i);
  if (!r.valid) return {1, 1};
  return {static_cast<size_t>(r.len), static_cast<size_t>(text::RuneWidth(r.cp))};
}

}  // namespace

size_t LineWidth(std::string_view line) {
  size_t w = 0;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b) {
      i += EscapeLen(line, i);
      continue;
    }
    if (c >= 0x20 && c < 0x7f) {
      ++w;
      ++i;
      continue;
    }
    Glyph g = GlyphAt(line, i);
    w += g.width;
    i += g.len;
  }
  return w;
}

// The result has at least one entry: an empty block gives one empty line, and "a\n" gives "a" and
// an empty line. Height counts the same way.
std::vector<std::string_view> Lines(std::string_view block) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t nl = block.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(block.substr(start));
      return out;
    }
    out.push_back(block.substr(start, nl - start));
    start = nl + 1;
  }
}

size_t Width(std::string_view block) {
  size_t w = 0;
  for (std::string_view line : Lines(block)) w = std::max(w, LineWidth(line));
  return w;
}

size_t Height(std::string_view block) { return static_cast<size_t>(std::count(block.begin(), block.end(), '\n')) + 1; }

std::string CutLine(std::string_view line, size_t width) {
  size_t w = 0;
  bool styled = false;
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b) {
      size_t n = EscapeLen(line, i);
      styled = !IsReset(line.substr(i, n));
      i += n;
      continue;
    }
    Glyph g = GlyphAt(line, i);
    // Zero-width characters and sequences still pass when the width is used up. A reset right
    // after the last kept character is therefore copied, and no second one is added.
    if (w + g.width > width) {
      std::string out(line.substr(0, i));
      if (styled) out += kReset;
      return out;
    }
    w += g.width;
    i += g.len;
  }
  return std::string(line);
}

// A line already as wide as width, or wider, comes back unchanged; nothing is cut here.
std::string PadLine(std::string_view line, size_t width) {
  std::string out(line);
  size_t w = LineWidth(line);
  if (w < width) out.append(width - w, ' ');
  return out;
}

std::vector<std::string> WrapLine(std::string_view line, size_t width) {
  // A width of 0 turns wrapping off.
  if (width == 0 || LineWidth(line) <= width) return {std::string(line)};
  std::vector<std::string> out;
  std::string cur;
  size_t cur_w = 0;
  std::string active;  // style sequence in force
  size_t blank = std::string::npos;  // byte offset in `cur` of the last blank
  // Width of `cur` before that blank; with the style in force there it lets a break go back to the
  // blank. Both mean something only while `blank` is set.
  size_t blank_w = 0;
  std::string blank_active;
  // Resets the style at the end of a row, so that it does not run into padding or a border; the
  // next row opens with the style again.
  auto finish = [&](std::string s, const std::string& act) {
    if (!act.empty()) s += kReset;
    out.push_back(std::move(s));
  };
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b) {
      size_t n = EscapeLen(line, i);
      std::string_view esc = line.substr(i, n);
      cur += esc;
      if (IsReset(esc)) {
        active.clear();
      } else {
        active = std::string(esc);
      }
      i += n;
      continue;
    }
    Glyph g = GlyphAt(line, i);
    // The test for cur_w > 0 lets a character wider than the whole row onto an empty row. Without
    // it the same character would be retried forever.
    if (cur_w + g.width > width && cur_w > 0) {
      if (c == ' ') {
        // The break falls on a blank: the blank goes.
        finish(cur, active);
        cur = active;
        cur_w = 0;
        blank = std::string::npos;
        ++i;
        continue;
      }
      if (blank != std::string::npos) {
        std::string tail = cur.substr(blank + 1);
        cur.resize(blank);
        finish(cur, blank_active);
        // The tail still holds the sequences met after the blank, so the new row starts from the
        // style at the blank and reaches `active` by itself.
        cur = blank_active + tail;
        // For "ab cde f" at width 5 the break comes at 'e': cur_w is 5 and blank_w 2, which leaves
        // 2 for the tail "cd".
        cur_w -= blank_w + 1;
      } else {
        finish(cur, active);
        cur = active;
        cur_w = 0;
      }
      blank = std::string::npos;
      continue;  // the same character again, on the new line
    }
    if (c == ' ') {
      blank = cur.size();
      blank_w = cur_w;
      blank_active = active;
    }
    cur.append(line.substr(i, g.len));
    cur_w += g.width;
    i += g.len;
  }
  finish(cur, active);
  return out;
}

std::string Pad(std::string_view block, size_t top, size_t right, size_t bottom, size_t left) {
  size_t w = Width(block);
  std::string blank(left + w + right, ' ');
  std::string out;
  for (size_t k = 0; k < top; ++k) {
    out += blank;
    out += '\n';
  }
  bool first = true;
  for (std::string_view line : Lines(block)) {
    if (!first) out += '\n';
    first = false;
    out.append(left, ' ');
    out += PadLine(line, w);
    out.append(right, ' ');
  }
  // Here the line feed comes before each row, above it came after, so the result has no trailing
  // one and grows by exactly top + bottom rows.
  for (size_t k = 0; k < bottom; ++k) {
    out += '\n';
    out += blank;
  }
  return out;
}

// width and height are the inner size, and the border comes on top of them. Content that wraps to
// more rows than height makes the panel taller; it is not cut.
std::string Panel(std::string_view content, size_t width, size_t height, const Style& border) {
  std::vector<std::string> rows;
  for (std::string_view line : Lines(content)) {
    for (std::string& part : WrapLine(line, width)) rows.push_back(PadLine(part, width));
  }
  while (rows.size() < height) rows.emplace_back(width, ' ');
  std::string h;
  for (size_t k = 0; k < width; ++k) h += "\xe2\x94\x80";  // ─
  std::string side = border.Render("\xe2\x94\x82");        // │
  std::string out = border.Render("\xe2\x95\xad" + h + "\xe2\x95\xae");  // ╭ ╮
  for (const std::string& r : rows) {
    out += '\n';
    out += side;
    out += r;
    out += side;
  }
  out += '\n';
  out += border.Render("\xe2\x95\xb0" + h + "\xe2\x95\xaf");  // ╰ ╯
  return out;
}

std::string JoinHorizontal(const std::vector<std::string>& blocks) {
  std::vector<std::vector<std::string_view>> lines;
  std::vector<size_t> widths;
  size_t height = 0;
  for (const std::string& b : blocks) {
    lines.push_back(Lines(b));
    widths.push_back(Width(b));
    height = std::max(height, lines.back().size());
  }
  std::string out;
  for (size_t row = 0; row < height; ++row) {
    if (row) out += '\n';
    for (size_t k = 0; k < blocks.size(); ++k) {
      if (row < lines[k].size()) {
        out += PadLine(lines[k][row], widths[k]);
      } else {
        // A shorter block is continued with blanks, so the blocks to its right keep their column.
        out.append(widths[k], ' ');
      }
    }
  }
  return out;
}

std::string JoinVertical(const std::vector<std::string>& blocks) {
  size_t w = 0;
  // The widest line of all blocks has to be known before the first line is padded.
  for (const std::string& b : blocks) w = std::max(w, Width(b));
  std::string out;
  bool first = true;
  for (const std::string& b : blocks) {
    for (std::string_view line : Lines(b)) {
      // A flag is needed because `out` can still be empty after the first line, when that line and
      // the common width are empty.
      if (!first) out += '\n';
      first = false;
      out += PadLine(line, w);
    }
  }
  return out;
}

}  // namespace tv::ui
