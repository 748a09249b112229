/*
 * Feeds shared browser rows to the platform list widget and turns the widget's answers back into
 * rows. SetItems keeps the shared vector and builds the widget's entries in the same order, so a
 * global index from the widget also indexes items_; SelectedItem depends on that match.
 */
#include "tui/rowlist.h"

namespace tv::tui {

RowList::RowList(std::string title) : list_([&] {
  ui::ListOptions o;
  o.title = std::move(title);
  o.show_title = true;
  o.selected_style = ui::Style().Foreground(12);
  return o;
}()) {}

void RowList::SetItems(std::shared_ptr<const std::vector<browserItem>> items) {
  items_ = std::move(items);
  std::vector<ui::ListItem> rows;
  if (items_) {
    rows.reserve(items_->size());
    for (const auto& it : *items_) rows.push_back({it.Title(), it.Description(), it.FilterValue()});
  }
  list_.SetItems(std::move(rows));
}

int RowList::GlobalIndexOf(int v) const {
  // The range check comes before the cast, where a negative v would become a huge size_t.
  if (v < 0 || v >= VisibleCount()) return -1;
  return static_cast<int>(list_.GlobalIndex(static_cast<size_t>(v)));
}

int RowList::Index() const {
  auto i = list_.Index();
  return i ? static_cast<int>(*i) : -1;
}

int RowList::GlobalIndex() const {
  auto g = list_.SelectedGlobal();
  return g ? static_cast<int>(*g) : -1;
}

const browserItem* RowList::SelectedItem() const {
  int g = GlobalIndex();
  if (g < 0 || !items_ || g >= static_cast<int>(items_->size())) return nullptr;
  return &(*items_)[g];
}

void RowList::Select(int v) { list_.Select(v < 0 ? 0 : static_cast<size_t>(v)); }

Cmd RowList::Update(const Msg& msg) {
  if (const auto* k = ui::AsMsg<KeyMsg>(msg)) list_.HandleKey(k->key);
  return nullptr;
}

}  // namespace tv::tui
