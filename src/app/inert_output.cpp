#include "app/inert_output.h"

#include <ostream>

#include "platform/core/fdostream.h"
#include "platform/term/term.h"
#include "platform/text/inert.h"

namespace tv::app {

TableSource inertTable(TableSource table) {
  if (table.json_text) return table;
  for (std::string& name : table.header) {
    if (!text::IsInert(name)) name = text::Inert(name);
  }
  for (TableSource::CellFn& column : table.columns) {
    column = [inner = std::move(column)](size_t row, std::string& out) {
      size_t mark = out.size();
      inner(row, out);
      std::string_view cell(out.data() + mark, out.size() - mark);
      if (text::IsInert(cell)) return;
      std::string raw(cell);
      out.resize(mark);
      text::AppendInert(out, raw);
    };
  }
  return table;
}

bool writesToTerminal(std::ostream& out) {
  auto* fd = dynamic_cast<FdOStream*>(&out);
  return fd && term::IsTerminal(fd->fd());
}

}  // namespace tv::app
