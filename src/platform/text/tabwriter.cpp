#include "platform/text/tabwriter.h"

#include <algorithm>

#include "platform/text/width.h"

namespace tv::text {
namespace {

constexpr size_t kChunk = 64 * 1024;

TabWriter::Options Sanitize(TabWriter::Options o) {
  o.minwidth = std::max(o.minwidth, 0);
  o.tabwidth = std::max(o.tabwidth, 0);
  o.padding = std::max(o.padding, 0);
  if (o.padchar == '\t') o.flags &= ~static_cast<unsigned>(TabWriter::kAlignRight);
  return o;
}

}  // namespace

TabWriter::TabWriter(std::ostream& out, Options opts) : out_(out), opts_(Sanitize(opts)) {
  line_begin_.push_back(0);
}

TabWriter::TabWriter(Sink sink, Options opts) : out_(std::move(sink)), opts_(Sanitize(opts)) {
  line_begin_.push_back(0);
}

void TabWriter::Append(std::string_view piece) {
  if (piece.empty()) return;
  if (text_.empty() || text_.back().size() + piece.size() > text_.back().capacity()) {
    // Start a new block and carry the unfinished cell over, so that it stays
    // in one piece.
    std::string block;
    size_t carried = text_.empty() ? 0 : text_.back().size() - cell_start_;
    block.reserve(std::max(kTextBlock, carried + piece.size()));
    if (carried) {
      block.append(text_.back(), cell_start_, carried);
      text_.back().resize(cell_start_);
    }
    text_.push_back(std::move(block));
    cell_start_ = 0;
  }
  text_.back().append(piece);
}

void TabWriter::EndCell() {
  std::string_view cell;
  if (!text_.empty()) cell = std::string_view(text_.back()).substr(cell_start_);
  if ((ncells_ >> kCellShift) == cells_.size()) {
    cells_.push_back(std::make_unique_for_overwrite<uint32_t[]>(kCellsPerChunk));
  }
  uint32_t& slot = cells_[ncells_ >> kCellShift][ncells_ & (kCellsPerChunk - 1)];
  // A cell has no more characters than bytes, so a size below 0xFFFF
  // means both fit in 16 bits.
  size_t width = cell_ascii_ ? cell.size() : RuneCount(cell);
  if (cell.size() < 0xFFFF) {
    slot = static_cast<uint32_t>(cell.size() << 16 | width);
  } else {
    slot = kLargeCell;
    large_cells_.push_back({ncells_, Cell{cell.size(), width}});
  }
  ++ncells_;
  cell_ascii_ = true;
  if (!text_.empty()) cell_start_ = text_.back().size();
}

void TabWriter::Write(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* q = p;
    unsigned char high = 0;  // any byte >= 0x80 sets the top bit
    while (q < end && *q != '\t' && *q != '\n') high |= static_cast<unsigned char>(*q++);
    Append(std::string_view(p, static_cast<size_t>(q - p)));
    if (high & 0x80) cell_ascii_ = false;
    if (q == end) break;
    EndCell();
    if (*q == '\n') line_begin_.push_back(static_cast<uint32_t>(ncells_));
    p = q + 1;
  }
}

TabWriter::Cell TabWriter::CellAt(size_t i) const {
  uint32_t v = cells_[i >> kCellShift][i & (kCellsPerChunk - 1)];
  if (v != kLargeCell) return {v >> 16, v & 0xFFFF};
  auto it = std::lower_bound(large_cells_.begin(), large_cells_.end(), i,
                             [](const std::pair<size_t, Cell>& e, size_t k) { return e.first < k; });
  return it->second;
}

size_t TabWriter::CellCount(size_t line) const {
  size_t end = line + 1 < line_begin_.size() ? line_begin_[line + 1] : ncells_;
  return end - line_begin_[line];
}

void TabWriter::Drain() {
  if (!err_ && !pending_.empty()) err_ = out_.Write(pending_);
  pending_.clear();
}

void TabWriter::Pad(size_t text_width, size_t cell_width) {
  if (opts_.padchar == '\t') {
    // Tabs only reach the next tab stop: round the column up to a multiple
    // of the tab width and write as many tabs as it takes.
    if (opts_.tabwidth == 0) return;
    size_t tw = static_cast<size_t>(opts_.tabwidth);
    cell_width = (cell_width + tw - 1) / tw * tw;
    size_t n = cell_width - text_width;
    pending_.append((n + tw - 1) / tw, '\t');
  } else {
    pending_.append(cell_width - text_width, opts_.padchar);
  }
}

void TabWriter::WriteLines(size_t line0, size_t line1) {
  const bool right = (opts_.flags & kAlignRight) != 0;
  for (size_t l = line0; l < line1 && !err_; ++l) {
    size_t first = line_begin_[l];
    size_t n = CellCount(l);
    for (size_t j = 0; j < n; ++j) {
      const Cell c = CellAt(first + j);
      bool in_column = j < widths_.size();
      if (right && in_column) Pad(c.width, widths_[j]);
      if (c.size) {
        while (offset_ + c.size > text_[block_].size()) {
          ++block_;
          offset_ = 0;
        }
        pending_.append(text_[block_], offset_, c.size);
        offset_ += c.size;
      }
      if (!right && in_column) Pad(c.width, widths_[j]);
    }
    // The last buffered line is the unfinished one: no line feed.
    if (l + 1 < line_begin_.size()) pending_.push_back('\n');
    if (pending_.size() >= kChunk) Drain();
  }
}

// The column blocks nest: within the block of column k, the runs of lines
// that also have a cell in column k+1 form that column's blocks. This walks
// that nesting with an explicit stack, so a line with very many cells cannot
// exhaust the call stack.
void TabWriter::Format() {
  struct Frame {
    size_t start;  // first line not yet written
    size_t next;   // next line to look at
    size_t end;
  };
  std::vector<Frame> stack;
  stack.push_back({0, 0, line_begin_.size()});
  widths_.clear();
  while (!stack.empty() && !err_) {
    Frame& f = stack.back();
    const size_t column = stack.size() - 1;
    auto has_column = [&](size_t line) { return column + 1 < CellCount(line); };
    while (f.next < f.end && !has_column(f.next)) ++f.next;
    if (f.next == f.end) {
      WriteLines(f.start, f.end);
      stack.pop_back();
      if (!stack.empty()) widths_.pop_back();
      continue;
    }
    WriteLines(f.start, f.next);
    size_t begin = f.next;
    size_t width = static_cast<size_t>(opts_.minwidth);
    size_t l = begin;
    for (; l < f.end && has_column(l); ++l) {
      width = std::max(width, CellAt(line_begin_[l] + column).width + static_cast<size_t>(opts_.padding));
    }
    f.start = l;
    f.next = l;
    widths_.push_back(width);
    stack.push_back({begin, begin, l});  // invalidates f
  }
}

Error TabWriter::Flush() {
  // Text after the last separator is a cell of its own; an unfinished line
  // that ends in a tab has no extra empty cell.
  if (!text_.empty() && text_.back().size() > cell_start_) EndCell();
  block_ = 0;
  offset_ = 0;
  Format();
  Drain();
  if (!err_) err_ = out_.Finish();
  Error err = std::move(err_);
  err_ = Error{};
  text_.clear();
  cell_start_ = 0;
  cell_ascii_ = true;
  cells_.clear();
  ncells_ = 0;
  large_cells_.clear();
  line_begin_.assign(1, 0);
  widths_.clear();
  pending_.clear();
  return err;
}

}  // namespace tv::text
