#pragma once

// The origin map as a workbook a plant's office works with: worksheet "Mapa" with the lines
// as typed cells under frozen headings, "Graxaria" with the rendering summary and its total,
// and "Origem" with heads and dead weight per state of origin over the period and a bar chart
// of the heads per state.

#include <QString>

namespace dbe {
class Query;
}
namespace xlsx {
class Workbook;
}

namespace host {

// Adds the three worksheets to `book` from the open origin map query and rendering summary
// query (their rows, in their order; the queries' positions are not changed).
void buildOriginMapWorkbook(dbe::Query &lines, dbe::Query &rendering, xlsx::Workbook &book);

// The state of an origin "TOWN - UF" (the text after the last " - "); empty when it has none.
QString stateOf(const QString &procedencia);

} // namespace host
