#include "platform/ui/renderer.h"

#include "platform/ui/block.h"

namespace tv::ui {

void Renderer::Resize(size_t width, size_t height) {
  if (width != width_ || height != height_) full_ = true;
  width_ = width;
  height_ = height;
}

void Renderer::Invalidate() { full_ = true; }

std::string Renderer::Frame(std::string_view view) {
  std::vector<std::string> next;
  for (std::string_view line : Lines(view)) {
    if (next.size() >= height_) break;
    next.push_back(CutLine(line, width_));
  }
  std::string out;
  if (full_) {
    out += "\x1b[H\x1b[2J";  // home, clear screen
    shown_.clear();
  }
  for (size_t row = 0; row < next.size(); ++row) {
    if (!full_ && row < shown_.size() && shown_[row] == next[row]) continue;
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ";1H";
    out += next[row];
    // No style may leak into the erased rest. A full row needs no erase,
    // and one would wipe its last cell where the cursor waits to wrap.
    out += "\x1b[0m";
    if (LineWidth(next[row]) < width_) out += "\x1b[K";
  }
  for (size_t row = next.size(); row < shown_.size(); ++row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ";1H\x1b[2K";
  }
  full_ = false;
  shown_ = std::move(next);
  return out;
}

}  // namespace tv::ui
