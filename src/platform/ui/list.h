// A list of two-line rows with a cursor, pages and a fuzzy filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/keys.h"
#include "platform/ui/style.h"

namespace tv::ui {

struct ListItem {
  std::string title;         // first line of the row
  std::string description;   // second line
  std::string filter_value;  // what the filter matches against
};

struct FuzzyMatch {
  size_t index = 0;            // position in the candidates handed in
  int score = 0;               // higher is better
  std::vector<size_t> runes;   // matched character positions in the candidate
};

// The score of `query` as a case-insensitive subsequence of `candidate`, or
// none when it is not one. Every matched character scores; a match at the
// start of a word (after a blank or punctuation, at a lower-to-upper case
// change, or at the start) and a run of consecutive matches score extra;
// gaps cost a little.
std::optional<FuzzyMatch> FuzzyScore(std::string_view query, std::string_view candidate);
// The candidates that match, best first; equal scores keep their order.
std::vector<FuzzyMatch> FuzzyRank(std::string_view query, const std::vector<std::string_view>& candidates);

enum class FilterState {
  Unfiltered,
  Filtering,  // the filter text is being typed
  Applied,    // typed and accepted with enter
};

struct ListOptions {
  std::string title;          // drawn above the rows when show_title is set
  bool show_title = false;
  bool filtering_enabled = true;
  Style title_style = Style().Bold();
  Style selected_style = Style().Foreground(170);
  Style dim_style = Style().Foreground(8);
  Style match_style = Style().Bold();
};

// Keys: up/k, down/j move the cursor (across pages); left/h/pgup and
// right/l/pgdown move a page; home/g and end/G go to the first and last
// row; "/" starts typing a filter. While typing: characters and pastes edit
// the text, backspace deletes, enter applies it (an empty text clears it),
// esc clears it. With a filter applied, esc clears it. Every row's text is
// drawn as given; pass inert text.
class List {
 public:
  explicit List(ListOptions opts = {});

  // Replaces the rows; an active filter is re-run over them. The cursor
  // keeps its position, moved back when fewer rows are visible now.
  void SetItems(std::vector<ListItem> items);
  const std::vector<ListItem>& items() const { return items_; }
  // The size the list draws in (cells); rows per page follow from it.
  void SetSize(int width, int height);

  // Handles a key; returns whether it was one of the list's.
  bool HandleKey(const term::Key& key);

  FilterState filter_state() const { return state_; }
  const std::string& filter_text() const { return filter_; }
  // Types a filter and applies it, as if typed and accepted.
  void SetFilter(std::string_view text);
  void ResetFilter();

  // Rows currently shown: all, or those the filter matches, best first.
  size_t VisibleCount() const;
  // Index into items() of a visible row.
  size_t GlobalIndex(size_t visible) const;
  // The selected row among the visible ones; none when there are none.
  std::optional<size_t> Index() const;
  std::optional<size_t> SelectedGlobal() const;
  // Selects a visible row (clamped); its page becomes the shown one.
  void Select(size_t visible);

  int PerPage() const;
  int Page() const;
  int PageCount() const;

  // The list at its size: the title (when shown), the filter line (while a
  // filter is typed or applied), then the rows of the current page, two
  // lines each with a blank line between rows; the selected row is marked
  // with a bar in the selected style.
  std::string View() const;

 private:
  void Refilter();
  void Clamp();
  int HeaderLines() const;

  ListOptions opts_;
  std::vector<ListItem> items_;
  std::vector<FuzzyMatch> matches_;  // while a filter is active
  FilterState state_ = FilterState::Unfiltered;
  std::string filter_;
  size_t cursor_ = 0;  // visible index
  int width_ = 40;
  int height_ = 20;
};

}  // namespace tv::ui
