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
#include <memory>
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
    size_t size;   // bytes
    size_t width;  // characters
  };

  void Append(std::string_view piece);
  void EndCell();
  Cell CellAt(size_t i) const;
  size_t CellCount(size_t line) const;
  void Format();
  void WriteLines(size_t line0, size_t line1);
  void Pad(size_t text_width, size_t cell_width);
  void Drain();

  // Large tables are stored in fixed blocks rather than growing arrays, so
  // nothing is copied again as the buffer grows.
  static constexpr size_t kTextBlock = size_t{1} << 20;
  static constexpr unsigned kCellShift = 16;
  static constexpr size_t kCellsPerChunk = size_t{1} << kCellShift;

  Output out_;
  Options opts_;

  // Cell contents without separators. A cell never spans two blocks.
  std::vector<std::string> text_;
  size_t cell_start_ = 0;               // start of the unfinished cell in text_.back()
  bool cell_ascii_ = true;              // the unfinished cell is plain ASCII so far
  // Finished cells in order, packed as size << 16 | width; cells of 64 KiB
  // or more are marked kLargeCell and kept in large_cells_.
  static constexpr uint32_t kLargeCell = 0xFFFFFFFF;
  std::vector<std::unique_ptr<uint32_t[]>> cells_;
  size_t ncells_ = 0;
  std::vector<std::pair<size_t, Cell>> large_cells_;  // by cell index
  std::vector<uint32_t> line_begin_;    // index of each line's first cell

  std::vector<size_t> widths_;       // widths of the columns being formatted
  size_t block_ = 0;                 // read position in text_ while writing
  size_t offset_ = 0;
  std::string pending_;              // formatted output not yet handed over
  Error err_;
};

}  // namespace tv::text
