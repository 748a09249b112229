/*
 * Escapes a table's header at once but its cells only as each row is read, by wrapping the table's
 * row function.
 */
#include "app/inert_output.h"

#include <ostream>

#include "platform/term/term.h"
#include "platform/text/inert.h"

namespace tv::app {

TableSource InertTable(TableSource table) {
  if (table.json_text || table.inert) return table;
  for (std::string& name : table.header) {
    if (!text::IsInert(name)) name = text::Inert(name);
  }
  // The old function is moved into the closure first, so the wrapper calls it and not itself.
  table.row = [inner = std::move(table.row)](size_t row, RowCells& cells) {
    inner(row, cells);
    for (size_t c = 0; c < cells.text.size(); ++c) {
      if (text::IsInert(cells.text[c])) continue;
      // The text may be in the buffer it is written to.
      std::string inert = text::Inert(cells.text[c]);
      // The view set next points into this string, which therefore has to be stored first.
      cells.made[c] = std::move(inert);
      cells.text[c] = cells.made[c];
    }
  };
  table.inert = true;
  return table;
}

bool WritesToTerminal(std::ostream& out) { return term::IsTerminalOutput(out); }

}  // namespace tv::app
