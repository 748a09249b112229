// Turns whole-screen frames into the few bytes that update the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv::ui {

class Renderer {
 public:
  // Terminal size in cells; a change forces the next frame to repaint all.
  void Resize(size_t width, size_t height);
  // Forgets what is on screen; the next frame repaints everything.
  void Invalidate();

  // The bytes that turn the previous frame into `view`: for every screen row
  // whose text changed, a cursor move, the row and an erase to the end of
  // the row; rows the previous frame had and this one lacks are erased.
  // Every line is cut at the width by display width (a line the terminal
  // wrapped would scroll the whole screen) and lines past the height are
  // dropped. Empty when nothing changed. Write the result in one call.
  std::string Frame(std::string_view view);

  size_t width() const { return width_; }
  size_t height() const { return height_; }

 private:
  size_t width_ = 80;
  size_t height_ = 24;
  bool full_ = true;
  std::vector<std::string> shown_;
};

}  // namespace tv::ui
