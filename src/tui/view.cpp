// The whole screen: header, body in its layouts, boxes and the status line.
#include <algorithm>

#include "platform/core/strings.h"
#include "tui/browser.h"
#include "tui/layout.h"
#include "tui/paint.h"
#include "platform/ui/block.h"
#include "platform/ui/inert.h"

namespace tv::tui {
namespace {

void AppendText(Lines& to, const std::string& block) { Append(to, SplitLines(block)); }

}  // namespace

// Also true while the search text is still being typed, not just once it is applied.
bool browserModel::hasLocalFilter() const { return list.filter_state() != FilterState::Unfiltered; }

// Dereferences items without a check, so items must point to a vector by the time the status line
// is drawn, even if that vector is empty.
std::string browserModel::loadedStatus() const {
  return "loaded " + std::to_string(items->size()) + "/" + std::to_string(totalElements);
}

std::string browserModel::apiPageStatus() const {
  bool underWay = loading || loadingPage >= 0;
  // Until the first answer arrives the total is unknown and would read 0; while a load is under
  // way it is shown as 1. Loading page 0 with no row selected thus gives "api page 1/1".
  int total = totalPages == 0 && underWay ? 1 : totalPages;
  int current;
  // Page numbers count from 0 inside and from 1 on screen. The selected row's page wins, so the
  // number follows the cursor across loaded pages; without a row it is the page being fetched, and
  // failing that the number of pages loaded.
  if (const browserItem* row = selected()) current = row->pageNumber + 1;
  else if (loadingPage >= 0) current = loadingPage + 1;
  else current = static_cast<int>(loadedPages.size());
  return "api page " + std::to_string(current) + "/" + std::to_string(total);
}

namespace {

const char* const kSep = "  |  ";

}  // namespace

// Builds the state part shared by the full and the short status line, in display order. Segments
// whose state does not apply are left out rather than shown empty.
std::vector<std::string> browserModel::stateSegments() const {
  bool chartsOn = chartConfig_.Enabled;
  std::vector<std::string> seg;
  seg.push_back(loadedStatus());
  seg.push_back(apiPageStatus());
  if (hasLocalFilter()) seg.push_back("searching loaded rows only");
  if (incrementalLoading && loadingPage >= 0) {
    seg.push_back("loading page " + std::to_string(loadingPage + 1) + "/" +
                  std::to_string(totalPages <= 0 ? 1 : totalPages));
  }
  if (incrementalError && incrementalErrorPage >= 0) {
    seg.push_back("page " + std::to_string(incrementalErrorPage + 1) + " load failed");
  }
  // A quota error hides any permit numbers still held. Without an error, both numbers must be
  // present, since both are dereferenced.
  if (quotaErr) {
    seg.push_back("quota unavailable");
  } else if (quota.AvailablePermits && quota.MonthlyAvailablePermits) {
    seg.push_back("permits " + std::to_string(*quota.AvailablePermits) + "/" +
                  std::to_string(*quota.MonthlyAvailablePermits));
  }
  chartPreset preset = CurrentPreset();
  if (chartsOn && !chartConfig_.Presets.empty() && !preset.Interval.empty()) {
    seg.push_back("chart " + ToUpperASCII(chartMode));
    seg.push_back(ui::InertText(preset.Interval) + " x" + std::to_string(preset.Bars));
  }
  // A default time point means no refresh has been recorded, and would otherwise be shown as the
  // clock time of the epoch.
  if (lastRefresh != std::chrono::system_clock::time_point{}) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(lastRefresh.time_since_epoch()).count();
    seg.push_back("updated " + LocalClockTime(secs));
  }
  if (!authSource.empty()) seg.push_back("auth " + ui::InertText(authSource));
  return seg;
}

std::string browserModel::statusLine() const {
  std::vector<std::string> seg = {"j/k or arrows move", "/ search",  "n next api page", "p prev api page",
                                  "Enter detail",       "Esc back",  "Tab focus",       "f filter"};
  if (chartConfig_.Enabled) {
    seg.insert(seg.end(), {"z zoom", "c chart mode", "i interval"});
  }
  seg.push_back("r refresh");
  for (auto& s : stateSegments()) seg.push_back(std::move(s));
  return Join(seg, kSep);
}

std::string browserModel::statusLineFor(int width) const {
  // View passes width - 2, which is -1 on a terminal one column wide. Cast unclamped, that would
  // become a huge size_t and the full line would seem to fit.
  size_t w = static_cast<size_t>(std::max(width, 0));
  std::string full = statusLine();
  if (ui::LineWidth(full) <= w) return full;
  // The key hints give way to the state; "?" lists them.
  std::vector<std::string> seg = stateSegments();
  seg.insert(seg.begin(), "? keys");
  std::string shortLine = Join(seg, kSep);
  if (ui::LineWidth(shortLine) <= w) return shortLine;
  return ui::CutLine(shortLine, w);
}

// Built anew on each call because the texts depend on the state: with the detail focused, PgUp and
// PgDn are described as scrolling its box, and Tab as leading back to the list. Entries for keys
// that do not apply, such as the chart keys with charts off, are left out.
std::vector<std::pair<std::string, std::string>> browserModel::keyHelp() const {
  bool chartsOn = chartConfig_.Enabled;
  bool detailFocus = focus == "detail";
  std::vector<std::pair<std::string, std::string>> keys = {
      {"j k  Down Up", "move the selection"},
      {"h l  Left Right", "previous / next page of the list"},
      {"PgUp PgDn", detailFocus ? "scroll the detail box" : "previous / next page of the list"},
      {"J K", "scroll the detail box down / up"},
      {"g G  Home End", "first / last row"},
      {"/", "search the loaded rows (Enter keeps it, Esc clears it)"},
      {"n", "fetch the next API page and jump to it"},
      {"p", "jump to the previous API page"},
      {"Enter", "show the detail only"},
      {"Esc Backspace", "back: leave the zoom or the detail, clear the search"},
      {"Tab", std::string("focus the ") + (detailFocus ? "list" : "detail") + " (now: " + focus + ")"},
      {"f", "show or hide the active filter"},
  };
  if (chartsOn) {
    keys.push_back({"z", "zoom the chart of the selected row"});
    keys.push_back({"c", "draw the chart as candles or braille"});
    // Lists the presets in their configured order, for example "HOURLY x48, HOURS4 x42, DAILY
    // x30".
    std::string cycle;
    for (const auto& p : chartConfig_.Presets) {
      if (!cycle.empty()) cycle += ", ";
      cycle += ui::InertText(p.Interval) + " x" + std::to_string(p.Bars);
    }
    keys.push_back({"i", "next chart interval (" + cycle + ")"});
  }
  keys.push_back({"r", "reload from the first page"});
  if (screenKeys) keys.push_back({"1 2 3 4", "markets, signals, technical analysis, news"});
  keys.push_back({"?", "show or hide these keys (Esc hides)"});
  keys.push_back({"q  Ctrl+C", "quit"});
  return keys;
}

std::string browserModel::renderKeysOverlay(int w, int h) const {
  auto keys = keyHelp();
  // The widest key text sets the column, so that the descriptions line up.
  size_t kw = 0;
  for (const auto& [k, what] : keys) kw = std::max(kw, ui::LineWidth(k));
  Lines lines = {Bold("Keys of " + ui::InertText(title)), ""};
  for (const auto& [k, what] : keys) lines.push_back(Fg(ui::PadLine(k, kw), kGreen) + "  " + what);
  // One line per key, cut at the width: a wrapped entry would break the
  // column, and the scroll counts lines.
  size_t cw = static_cast<size_t>(std::max(w, 1));
  for (auto& l : lines) {
    if (ui::LineWidth(l) > cw) l = ui::CutLine(l, cw);
  }
  int n = static_cast<int>(lines.size());
  if (n <= h) return JoinLines(PanelLines(w, h, kBlue, JoinLines(lines)));
  int shown = std::max(h - 1, 1);
  // Clamped for drawing alone: keysScroll itself keeps its value, which may lie past the end after
  // the window has grown.
  int off = std::clamp(keysScroll, 0, std::max(n - shown, 0));
  Lines view(lines.begin() + off, lines.begin() + std::min(n, off + shown));
  view.push_back(Fg(ui::CutLine("lines " + std::to_string(off + 1) + "-" + std::to_string(off + shown) + " of " +
                                    std::to_string(n) + "  j/k PgUp/PgDn scroll",
                                cw),
                    kGrey));
  return JoinLines(PanelLines(w, h, kBlue, JoinLines(view)));
}

// Title, description and details were made inert in MakeItem and are used here as they are. The
// newline after the description leaves a blank line before the details, which come out sorted by
// key because they sit in a std::map.
std::string browserModel::renderMetadata() const {
  const browserItem* row = selected();
  if (!row) return "No items loaded.";
  std::string out = Bold(row->title);
  if (!row->description.empty()) out += "\n" + row->description + "\n";
  for (const auto& [k, v] : row->details) out += "\n" + k + ": " + v;
  return out;
}

// Wraps the text to at least one column. The result holds screen lines, not entries, so a long
// value counts as several lines when the box is scrolled.
std::vector<std::string> browserModel::metadataLines(int w) const {
  Lines out;
  size_t cw = static_cast<size_t>(std::max(w, 1));
  const std::string text = renderMetadata();
  for (auto line : ui::Lines(text)) {
    for (auto& piece : ui::WrapLine(line, cw)) out.push_back(std::move(piece));
  }
  return out;
}

// Inner size of the detail box as renderBody lays it out, or {0, 0} when there is none: before the
// window size is known, in the zoom, or when the list stands alone. It repeats the case order and
// height split of renderBody, so a layout change has to be made in both.
std::pair<int, int> browserModel::detailBoxSize() const {
  if (width == 0 || height == 0) return {0, 0};
  int bh = BodyHeight(height);
  bool chartsOn = chartConfig_.Enabled;
  if (chartZoom && chartsOn) return {0, 0};
  int w;
  // Tested before the fit check, as the detail on its own is shown even on a terminal too narrow
  // for two columns.
  if (detailOnly) {
    w = FullWidth(width);
  } else {
    if (width < kFitWidth) return {0, 0};  // the list alone
    w = TwoColumns(width).right;
  }
  return {w, chartsOn ? ChartColumn(bh, showFilter).meta : DetailColumn(bh, showFilter).detail};
}

std::string browserModel::renderStandardDetailBox(int w, int h) const {
  int colour = focus == "detail" ? kGreen : kGrey;
  Lines lines = metadataLines(w);
  int n = static_cast<int>(lines.size());
  if (n <= h) return JoinLines(PanelLines(w, h, colour, JoinLines(lines)));
  // Too long for the box: a window of the entries and where it stands.
  int shown = std::max(h - 1, 1);
  // The scroll position belongs to the row it was made on. When another row is selected the keys
  // differ and the box starts at the top, without anyone having to reset detailScroll.
  int off = detailScrollKey == selectedKey() ? std::clamp(detailScroll, 0, n - shown) : 0;
  Lines view(lines.begin() + off, lines.begin() + std::min(n, off + shown));
  view.push_back(Fg(ui::CutLine("lines " + std::to_string(off + 1) + "-" + std::to_string(off + shown) + " of " +
                                    std::to_string(n) + "  PgUp/PgDn J/K",
                                static_cast<size_t>(std::max(w, 1))),
                    kGrey));
  return JoinLines(PanelLines(w, h, colour, JoinLines(view)));
}

// The box under the chart is the standard one at another height, so scrolling and focus colour
// work alike with and without charts.
std::string browserModel::renderMetadataBox(int w, int h) const { return renderStandardDetailBox(w, h); }

std::string browserModel::renderFilterBox(int w, int h) const {
  // filterJSON has not been through MakeItem, so it is made inert here before it is drawn.
  return JoinLines(PanelLines(w, h, kBlue, Fg("Active Filter", kGreen) + "\n" + ui::InertText(filterJSON)));
}

std::string browserModel::renderChartBox(int w, int h) const {
  std::string content = "Chart\n";
  const browserItem* row = selected();
  if (!row) {
    content += "No selection.";
  } else if (row->symbol.empty()) {
    content += "This item does not expose a tradable symbol.";
  } else {
    // The chart gets less than the box, as the label, heading, caption, notice and a blank line
    // share the space. A 60 by 20 box asks for 56 by 12; small boxes still ask for at least 16 by
    // 6.
    renderedChart rc = currentRenderedChart(std::max(w - 4, 16), std::max(h - 8, 6));
    content += Bold(rc.heading);
    if (!rc.caption.empty()) content += "\n" + Fg(rc.caption, kGrey);
    if (!rc.notice.empty()) content += "\n" + Fg(rc.notice, kGrey);
    content += "\n\n" + rc.body;
  }
  return JoinLines(PanelLines(w, h, focus == "detail" ? kGreen : kGrey, content));
}

std::string browserModel::renderZoomSummaryBox(int w, int h) const {
  std::string content = Bold("Chart Focus");
  if (const browserItem* row = selected()) {
    content += "\n" + row->title;
    if (!row->description.empty()) content += "\n" + Fg(row->description, kGrey);
  }
  chartPreset preset = CurrentPreset();
  // The same test as in stateSegments: without a usable preset there is no interval to name and
  // the line is left out.
  if (chartConfig_.Enabled && !chartConfig_.Presets.empty() && !preset.Interval.empty()) {
    content += "\n" + Fg("Mode " + ToUpperASCII(chartMode) + "  |  Interval " + ui::InertText(preset.Interval) + " x" +
                               std::to_string(preset.Bars) + "  |  c toggle  |  i cycle  |  Esc back",
                           kGrey);
  }
  return JoinLines(PanelLines(w, h, kBlue, content));
}

// Stacks chart, details and, if shown, the filter, with heights from ChartColumn. detailBoxSize
// takes the details height from the same function, which keeps the two in step.
std::string browserModel::renderChartDetailColumn(int w, int h) const {
  ChartColumnHeights hs = ChartColumn(h, showFilter);
  Lines out = SplitLines(renderChartBox(w, hs.chart));
  AppendText(out, renderMetadataBox(w, hs.meta));
  if (showFilter) AppendText(out, renderFilterBox(w, hs.filter));
  return JoinLines(out);
}

// The zoom has a summary in place of the details box, which is why detailBoxSize reports no size
// for it.
std::string browserModel::renderZoomBody(int w, int h) const {
  ZoomHeights hs = ZoomColumn(h, showFilter);
  Lines out = SplitLines(renderChartBox(w, hs.chart));
  AppendText(out, renderZoomSummaryBox(w, hs.summary));
  if (showFilter) AppendText(out, renderFilterBox(w, hs.filter));
  return JoinLines(out);
}

std::string browserModel::renderBody() const {
  int bh = BodyHeight(height);
  bool chartsOn = chartConfig_.Enabled;
  auto standardColumn = [&](int w) {
    DetailHeights hs = DetailColumn(bh, showFilter);
    Lines out = SplitLines(renderStandardDetailBox(w, hs.detail));
    if (showFilter) AppendText(out, renderFilterBox(w, hs.filter));
    return JoinLines(out);
  };
  // The zoom comes first and wins over detailOnly when both are set; with charts off the zoom flag
  // is ignored.
  if (chartZoom && chartsOn) return renderZoomBody(FullWidth(width), bh);
  if (detailOnly) return chartsOn ? renderChartDetailColumn(FullWidth(width), bh) : standardColumn(FullWidth(width));
  if (width < kFitWidth) {
    // Two columns do not fit: the list alone, as wide as the terminal;
    // Enter shows the detail.
    return JoinLines(PanelLines(FullWidth(width), bh, focus == "list" ? kGreen : kGrey, list.View()));
  }
  ColumnWidths cw = TwoColumns(width);
  // Both columns get the full body height; the focus colour sits on the list here, and the boxes
  // on the right pick their own.
  Lines left = PanelLines(cw.left, bh, focus == "list" ? kGreen : kGrey, list.View());
  Lines right = SplitLines(chartsOn ? renderChartDetailColumn(cw.right, bh) : standardColumn(cw.right));
  return JoinLines(SideBySide({left, right}));
}

std::string browserModel::View() const {
  // Zero means no window size has arrived yet, and no layout can be worked out from it.
  if (width == 0 || height == 0) return "Loading...";
  int bh = BodyHeight(height);
  Lines body;
  // The order is the priority: an error covers the key overlay, the overlay covers the loading
  // text, and that covers the rows. The message is wrapped before it is coloured, so that each
  // line carries its own colour.
  if (err) {
    for (auto& l : ui::WrapLine(ui::InertText(err.Message()), static_cast<size_t>(width))) body.push_back(Fg(l, kRed));
  }
  else if (showKeys) body = SplitLines(renderKeysOverlay(FullWidth(width), bh));
  else if (loading) body = {"Loading data..."};
  else body = SplitLines(renderBody());
  // The body takes every row between header and status line.
  while (static_cast<int>(body.size()) < bh + 2) body.emplace_back();
  // Starts at the terminal's width and grows to the widest body line, so that header, body and
  // status line all end up equally wide.
  size_t w = static_cast<size_t>(width);
  for (const auto& l : body) w = std::max(w, WidthOf(l));
  Lines screen;
  screen.reserve(body.size() + 2);
  screen.push_back(FitWidth(" " + Bold(ui::InertText(title)) + " ", static_cast<int>(w)));
  for (auto& l : body) screen.push_back(FitWidth(l, static_cast<int>(w)));
  // Two columns are held back for the blanks on either side of the status text.
  screen.push_back(FitWidth(" " + Fg(statusLineFor(width - 2), kGrey) + " ", static_cast<int>(w)));
  return JoinLines(screen);
}

// Must run after a change of width or height, or the list keeps its old size. It uses the same
// BodyHeight as renderBody, which draws the list's panel.
void browserModel::resize() { list.SetSize(ListWidth(width), BodyHeight(height)); }

}  // namespace tv::tui
