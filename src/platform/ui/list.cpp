/*
 * Keeps rows, a filter and a cursor, and renders them as text. cursor_ counts visible rows while
 * items_ is addressed by global index; GlobalIndex maps between them through matches_, which
 * Refilter fills from FuzzyRank. When the rows change, Refilter must run before Clamp, because
 * Clamp goes by the new visible count. HandleKey reads letters as filter text while a filter is
 * typed and as commands otherwise. The page is derived from the cursor and is not stored.
 */
#include "platform/ui/list.h"

#include <algorithm>

#include "platform/text/width.h"
#include "platform/ui/block.h"
#include "platform/ui/inert.h"

namespace tv::ui {
namespace {

// Steps back over UTF-8 continuation bytes to the lead byte, so backspace removes a whole
// character and leaves no broken sequence.
void DropLastRune(std::string& s) {
  if (s.empty()) return;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  s.erase(i);
}

// The text with the characters at `runes` (character positions) in `hl`.
std::string Highlight(std::string_view text, const std::vector<size_t>& runes, const Style& hl, const Style& base) {
  if (runes.empty()) return base.Render(text);
  std::string out;
  // The positions must be ascending: next advances only on a hit, so one out of order would block
  // those after it.
  size_t rune = 0, next = 0;
  size_t i = 0;
  std::string plain;
  // Gathers unmatched characters into one styled stretch; it has to run before a hit is added, or
  // the text would come out of order.
  auto flush = [&] {
    if (!plain.empty()) out += base.Render(plain);
    plain.clear();
  };
  while (i < text.size()) {
    size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xc0) == 0x80) ++len;
    std::string_view ch = text.substr(i, len);
    if (next < runes.size() && runes[next] == rune) {
      flush();
      Style s = hl;
      // A match style without a colour takes the base colour, so hits in the selected row keep the
      // selection's colour.
      if (base.foreground() >= 0 && s.foreground() < 0) s.Foreground(base.foreground());
      out += s.Render(ch);
      ++next;
    } else {
      plain += ch;
    }
    i += len;
    ++rune;
  }
  flush();
  return out;
}

}  // namespace

List::List(ListOptions opts) : opts_(std::move(opts)) {}

void List::SetItems(std::vector<ListItem> items) {
  items_ = std::move(items);
  Refilter();
  Clamp();
}

void List::SetSize(int width, int height) {
  // At least 1, so the conversion to size_t in View never meets a negative width.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void List::Refilter() {
  matches_.clear();
  // An empty filter text counts as no filter, even while typing. VisibleCount and GlobalIndex make
  // the same test, and the three must agree.
  if (state_ == FilterState::Unfiltered || filter_.empty()) return;
  std::vector<std::string_view> texts;
  texts.reserve(items_.size());
  for (const ListItem& it : items_) texts.push_back(it.filter_value);
  matches_ = FuzzyRank(filter_, texts);
}

void List::Clamp() {
  size_t n = VisibleCount();
  if (n == 0) {
    cursor_ = 0;
  } else if (cursor_ >= n) {
    cursor_ = n - 1;
  }
}

size_t List::VisibleCount() const {
  if (state_ == FilterState::Unfiltered || filter_.empty()) return items_.size();
  return matches_.size();
}

size_t List::GlobalIndex(size_t visible) const {
  if (state_ == FilterState::Unfiltered || filter_.empty()) return visible;
  return visible < matches_.size() ? matches_[visible].index : visible;
}

std::optional<size_t> List::Index() const {
  if (VisibleCount() == 0) return std::nullopt;
  return cursor_;
}

std::optional<size_t> List::SelectedGlobal() const {
  std::optional<size_t> i = Index();
  if (!i) return std::nullopt;
  return GlobalIndex(*i);
}

void List::Select(size_t visible) {
  cursor_ = visible;
  Clamp();
}

// Must match what View puts above the rows: the title and the filter line, each followed by a
// blank line.
int List::HeaderLines() const {
  int n = 0;
  if (opts_.show_title) n += 2;
  if (state_ != FilterState::Unfiltered) n += 2;
  return n;
}

// k rows take 3k − 1 lines, as the last has no blank after it. Height 20 with a title leaves 18
// lines, and (18 + 1) / 3 = 6 rows, which fill 17.
int List::PerPage() const { return std::max(1, (height_ - HeaderLines() + 1) / 3); }
int List::Page() const { return static_cast<int>(cursor_) / PerPage(); }
int List::PageCount() const {
  int n = static_cast<int>(VisibleCount());
  int per = PerPage();
  // Rounds up, so 13 rows at 6 per page make 3 pages; an empty list still counts as one.
  return std::max(1, (n + per - 1) / per);
}

void List::SetFilter(std::string_view text) {
  filter_ = InertText(text);
  // The state has to be set before Refilter, which computes no matches while the list is
  // unfiltered.
  state_ = filter_.empty() ? FilterState::Unfiltered : FilterState::Applied;
  cursor_ = 0;
  Refilter();
}

void List::ResetFilter() {
  filter_.clear();
  state_ = FilterState::Unfiltered;
  matches_.clear();
  cursor_ = 0;
}

bool List::HandleKey(const term::Key& key) {
  using term::KeyType;
  const std::string name = key.Name();
  size_t n = VisibleCount();
  size_t per = static_cast<size_t>(PerPage());
  if (state_ == FilterState::Filtering) {
    // Cases that edit the text break out to the new ranking below; the others return at once.
    switch (key.type) {
      case KeyType::Esc: ResetFilter(); return true;
      case KeyType::Enter:
        if (filter_.empty()) {
          ResetFilter();
        } else {
          state_ = FilterState::Applied;
          Clamp();
        }
        return true;
      case KeyType::Backspace:
        DropLastRune(filter_);
        break;
      case KeyType::Rune:
      case KeyType::Paste:
        filter_ += InertText(key.text);
        break;
      case KeyType::Ctrl:
        if (key.text != "u") return false;
        filter_.clear();
        break;
      case KeyType::Up:
        if (cursor_ > 0) --cursor_;
        return true;
      case KeyType::Down:
        if (cursor_ + 1 < n) ++cursor_;
        return true;
      default: return false;
    }
    // New text means a new ranking, so the cursor goes back to the best match.
    cursor_ = 0;
    Refilter();
    return true;
  }
  if (name == "up" || name == "k") {
    if (cursor_ > 0) --cursor_;
  } else if (name == "down" || name == "j") {
    if (cursor_ + 1 < n) ++cursor_;
  } else if (name == "left" || name == "h" || name == "pgup") {
    // Moves to the first row of the previous page: with 6 per page, row 14 goes to (2 − 1) * 6 =
    // 6. The first page is handled apart because the unsigned subtraction would wrap.
    cursor_ = cursor_ >= per ? (cursor_ / per - 1) * per : 0;
  } else if (name == "right" || name == "l" || name == "pgdown") {
    // The first row of the next page, 18 from row 14; on the last page the cursor stays where it
    // is.
    size_t next = (cursor_ / per + 1) * per;
    if (next < n) cursor_ = next;
  } else if (name == "home" || name == "g") {
    cursor_ = 0;
  } else if (name == "end" || name == "G") {
    cursor_ = n ? n - 1 : 0;
  } else if (name == "/" && opts_.filtering_enabled) {
    state_ = FilterState::Filtering;
    // Typing starts from an empty text, so a filter applied earlier is dropped and all rows show
    // until something is entered.
    filter_.clear();
    matches_.clear();
    cursor_ = 0;
  } else if (name == "esc" && state_ == FilterState::Applied) {
    ResetFilter();
  } else {
    return false;
  }
  return true;
}

std::string List::View() const {
  const size_t w = static_cast<size_t>(width_);
  std::vector<std::string> lines;
  if (opts_.show_title) {
    // Cut before styling, so the cut cannot fall inside a style sequence.
    lines.push_back(opts_.title_style.Render(text::TruncateToWidth(opts_.title, w)));
    lines.emplace_back();
  }
  if (state_ != FilterState::Unfiltered) {
    std::string f = "Filter: " + filter_;
    if (state_ == FilterState::Filtering) f += "\xe2\x96\x88";  // █ where the next character goes
    lines.push_back(text::TruncateToWidth(f, w));
    lines.emplace_back();
  }
  size_t n = VisibleCount();
  if (n == 0) {
    lines.push_back(opts_.dim_style.Render(items_.empty() ? "No items." : "Nothing matched."));
  } else {
    size_t per = static_cast<size_t>(PerPage());
    // Rounds the cursor down to its page start: row 14 with 6 per page shows rows from 12 on.
    size_t first = cursor_ / per * per;
    size_t last = std::min(n, first + per);
    bool filtered = state_ != FilterState::Unfiltered && !filter_.empty();
    // Two cells are taken by the selection bar, or by the blanks that replace it on other rows.
    const size_t room = w > 2 ? w - 2 : 1;
    for (size_t v = first; v < last; ++v) {
      if (v > first) lines.emplace_back();
      const ListItem& it = items_[GlobalIndex(v)];
      bool sel = v == cursor_;
      std::string title = text::TruncateToWidth(it.title, room);
      std::string desc = text::TruncateToWidth(it.description, room);
      std::vector<size_t> hits;
      // Hits are positions in filter_value and fit the title only when both are the same text.
      // They are worked out here, for the rows of this page, because matches_ holds no positions.
      if (filtered && it.filter_value == it.title) {
        if (auto fm = FuzzyScore(filter_, it.title)) hits = std::move(fm->runes);
        size_t kept = text::RuneCount(title);
        hits.erase(std::remove_if(hits.begin(), hits.end(), [&](size_t r) { return r >= kept; }), hits.end());
      }
      const Style& title_style = sel ? opts_.selected_style : Style();
      std::string bar = sel ? opts_.selected_style.Render("\xe2\x94\x82 ") : "  ";  // "│ "
      lines.push_back(bar + Highlight(title, hits, opts_.match_style, title_style));
      lines.push_back(bar + (sel ? opts_.selected_style : opts_.dim_style).Render(desc));
    }
  }
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) out += '\n';
    out += lines[k];
  }
  return out;
}

}  // namespace tv::ui
