// Synthetic data for the browser's benchmarks: pages of rows shaped like the
// markets screen's and a gently waving price history.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tui/browser.h"

namespace tvbench {

// Page p of 50 rows out of totalPages.
inline tv::tui::browserPage benchPage(int p, int totalPages) {
  tv::tui::browserPage page;
  for (int i = 0; i < 50; ++i) {
    // Numbers rows across pages, with p counted from zero: page 2, row 3 is k = 103, giving symbol
    // C103 and last price 1103.25. No symbol repeats between pages.
    int k = p * 50 + i;
    tv::tui::browserItem it;
    it.symbol = "C" + std::to_string(k);
    it.title = "Coin number " + std::to_string(k) + " (" + it.symbol + ")";
    it.description = "Last price " + std::to_string(1000 + k) + ".25";
    // The title contains the symbol too, so the filter text covers both.
    it.filterValue = it.title;
    it.details = {{"symbol", it.symbol},
                  {"name", "Coin number " + std::to_string(k)},
                  {"lastPrice", std::to_string(1000 + k) + ".25"},
                  {"marketCap", std::to_string(1000000000LL + k * 7919)},
                  {"volume24h", std::to_string(50000000LL + k * 13)},
                  {"priceChange24h", std::to_string(k % 17) + ".5"},
                  {"rsi", std::to_string(30 + k % 40) + ".125"},
                  {"exchange", "BINANCE"}};
    page.Items.push_back(std::move(it));
  }
  page.Page = p;
  page.TotalPages = totalPages;
  // Widened before the multiplication, so the product is computed in 64 bits. The total is exact
  // because the last page is full as well.
  page.TotalElements = static_cast<int64_t>(totalPages) * 50;
  page.NumberOfElements = 50;
  page.Last = p + 1 == totalPages;
  return page;
}

// n candles, one every stepSeconds from 2024-03-15.
inline std::vector<tv::tervano::OHLCVData> benchCandles(size_t n, int64_t stepSeconds) {
  std::vector<tv::tervano::OHLCVData> rows;
  double p = 100;
  for (size_t k = 0; k < n; ++k) {
    tv::tervano::OHLCVData r;
    r.Time = tv::Time::FromUnix(1710460800 + static_cast<int64_t>(k) * stepSeconds);
    // The wave is added to the previous close. From 100, k = 0 closes at 100 and k = 1 at about
    // 100.59.
    double c = p + std::sin(static_cast<double>(k) * 0.3) * 2;
    r.Open = std::to_string(p);
    r.Close = std::to_string(c);
    // One above the larger and one below the smaller, so high and low enclose the body even when
    // open equals close.
    r.High = std::to_string(std::max(p, c) + 1);
    r.Low = std::to_string(std::min(p, c) - 1);
    rows.push_back(std::move(r));
    // The next candle opens where this one closed, leaving no gaps.
    p = c;
  }
  return rows;
}

}  // namespace tvbench
