// Output a person reads on a terminal shows outside text inertly: control
// characters, bidirectional overrides and invalid UTF-8 become visible
// escapes, so an answer cannot move the cursor, retitle the window, forge
// rows or reorder what is shown.
#pragma once

#include <iosfwd>

#include "app/tables.h"

namespace tv::app {

// The same table with the header and every cell made inert (text::Inert)
// as it is read, before anything measures it. A table of JSON text (the
// form of results without columns) is inert already and stays as it is.
TableSource InertTable(TableSource table);

// True when out is a stream over a descriptor that is a terminal.
bool WritesToTerminal(std::ostream& out);

}  // namespace tv::app
