// Elastic tab stops: turns tab-separated cells into aligned columns.
//
// Text is split into cells at '\t'; '\n' ends a line. A cell terminated by a
// tab belongs to a column; the text after a line's last tab is written as it
// is. A column block is a run of consecutive lines that all have a cell in
// that column: its width is the widest of those cells (in characters) plus
// the padding, at least the minimum width. Everything is buffered until
// Flush(), which formats and writes it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/text/sink.h"

namespace tv::text {

class TabWriter {
 public:
  enum Flag : unsigned {
    // Pad on the left of a cell instead of the right (not with padchar '\t').
    kAlignRight = 1u << 0,
  };

  struct Options {
    int minwidth = 0;   // smallest column width, padding included
    int tabwidth = 8;   // width of a tab when padchar is '\t'
    int padding = 1;    // added to a cell's width to give the column width
    char padchar = ' ';
    unsigned flags = 0;
  };

  TabWriter(std::ostream& out, Options opts);
  TabWriter(Sink sink, Options opts);
  TabWriter(const TabWriter&) = delete;
  TabWriter& operator=(const TabWriter&) = delete;

  // Buffers text; nothing reaches the output before Flush().
  void Write(std::string_view text);
  TabWriter& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }

  // Formats and writes everything buffered (an unfinished last line is
  // written without a line feed), then starts afresh. Returns the first
  // write error; output stops at that point.
  Error Flush();

 private:
  struct Cell {
    uint32_t size;   // bytes in text_
    uint32_t width;  // characters
  };

  void EndCell();
  size_t CellCount(size_t line) const;
  void Format();
  void WriteLines(size_t line0, size_t line1);
  void Pad(size_t text_width, size_t cell_width);
  void Drain();

  Output out_;
  Options opts_;

  std::string text_;                 // cell contents, separators removed
  size_t cell_start_ = 0;            // start of the unfinished cell in text_
  std::vector<Cell> cells_;          // every finished cell, in order
  std::vector<size_t> line_begin_;   // index into cells_ where each line starts

  std::vector<size_t> widths_;       // widths of the columns being formatted
  size_t pos_ = 0;                   // next unwritten byte of text_
  std::string pending_;              // formatted output not yet handed over
  Error err_;
};

}  // namespace tv::text
