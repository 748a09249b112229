// The browser's rows and the list they are shown in: the platform list
// widget (cursor, pages, fuzzy filter) over the browser's own rows, with the
// mapping from visible rows to rows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/list.h"
#include "tui/loop.h"

namespace tv::tui {

// One row of the list; immutable once built. Its texts are made inert when
// the row is built.
struct browserItem {
  std::string title;
  std::string description;
  std::string filterValue;
  std::string symbol;  // as received: it is sent back in chart requests
  std::map<std::string, std::string> details;
  int pageNumber = 0;

  const std::string& Title() const { return title; }
  const std::string& Description() const { return description; }
  const std::string& FilterValue() const { return filterValue; }
};

using FilterState = ui::FilterState;

class RowList {
 public:
  explicit RowList(std::string title = {});

  // Shares the rows; an active filter is re-run over them at once.
  void SetItems(std::shared_ptr<const std::vector<browserItem>> items);
  void SetSize(int width, int height) { list_.SetSize(width, height); }

  FilterState filter_state() const { return list_.filter_state(); }
  const std::string& filter_text() const { return list_.filter_text(); }
  int VisibleCount() const { return static_cast<int>(list_.VisibleCount()); }
  // Index among all rows of the visible row v; -1 when out of range.
  int GlobalIndexOf(int v) const;
  // Visible index of the cursor, and of its row among all rows; -1 for none.
  int Index() const;
  int GlobalIndex() const;
  const browserItem* SelectedItem() const;
  // Selects visible row v (clamped); its page becomes the shown one.
  void Select(int v);
  int PerPage() const { return list_.PerPage(); }

  // Keys for the cursor, the pages and the filter; other messages are ignored.
  Cmd Update(const Msg& msg);
  std::string View() const { return list_.View(); }

 private:
  ui::List list_;
  std::shared_ptr<const std::vector<browserItem>> items_;
};

}  // namespace tv::tui
