// Whole result sets in one command: a walk over the pages of a search that
// hands every row to one row sink, and the handling of a single page with
// the footer a person at a terminal sees.
//
// A walk spends the user's request quota, so it is bounded three ways: by
// --limit, by the page count the first page announced, and by a guard that
// refuses to start a walk of more than kWalkGuard requests unless confirmed.
// Whatever the service claims, no walk sends more than kWalkHardStop requests,
// and a page that repeats the one before it ends the walk with an error.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/errors.h"
#include "app/factory.h"
#include "app/format.h"
#include "app/result.h"
#include "platform/json/writer.h"
#include "platform/core/error.h"
#include "tervano/client.h"
#include "tervano/request.h"
#include "tervano/types.h"

namespace tv::app {

inline constexpr int kWalkGuard = 100;
inline constexpr int64_t kMaxLimit = 1000000000;
inline constexpr int kWalkHardStop = 100000;

// What the paging flags asked of a walk.
struct WalkPlan {
  bool all = false;
  std::optional<int64_t> limit;  // rows
  bool confirmed = false;        // --yes
  bool Walks() const { return all || limit.has_value(); }
};

// "--limit must be ..." for a limit out of range, else nothing.
Error CheckLimit(int64_t limit);

// The refusal of a walk that needs more than kWalkGuard requests (exit 5).
Error WalkGuardError(int64_t requests, int64_t pages);

// The line after a table that shows part of a result: rows shown, the
// total, and the flags that get the rest.
std::string PagingFooter(int64_t shown, int64_t total, int nextPage);

// The formats that write rows as they come; table and json need them all.
inline bool StreamsRows(Format format) { return format == Format::JSONL || format == Format::CSV; }
// json without a selection: rows handed over one at a time are encoded as
// they come, and the text is written once the last one is in.
inline bool GathersRows(Format format, const Selection& fields) { return format == Format::JSON && fields.empty(); }

// Writes the rows of a walk in one format. jsonl and csv write each batch as
// it comes (csv: the header once, columns fixed by the first rows); table and
// json are handed everything at once by RowSink, or json gathers its text
// batch by batch (Add) and writes it at End.
class RowWriter {
 public:
  RowWriter(std::ostream& out, Format format, Selection fields)
      : out_(out), format_(format), fields_(std::move(fields)) {}

  bool Streams() const { return StreamsRows(format_); }
  // Whether Add takes batches: the formats that stream, and json that gathers.
  bool Batches() const { return Streams() || GathersRows(format_, fields_); }
  // A list value of rows (a std::vector of one row kind): a batch of the
  // formats that stream, else the whole result.
  Error Write(const OutputValue& rows);
  // A batch of rows, when Batches().
  Error Add(const OutputValue& rows);
  // After the last batch; empty is a list of no rows, which gives the CSV
  // header when no row came.
  Error End(const OutputValue& empty);

 private:
  std::ostream& out_;
  Format format_;
  Selection fields_;
  std::vector<std::string> header_;  // csv: the columns of the first batch
  bool began_ = false;
  // json gathered: the text so far, in pieces of 4 MiB.
  std::vector<std::string> pieces_;
  std::string text_;
  std::unique_ptr<json::Writer> json_;
};

// Batches of rows written by a thread of its own, so that decoding the next
// rows and writing the last ones go on at the same time. Batches are written
// in the order sent; after a write error nothing more is written, and Send
// and Drain return that error.
class RowPipe {
 public:
  explicit RowPipe(RowWriter& writer);
  ~RowPipe();
  RowPipe(const RowPipe&) = delete;
  RowPipe& operator=(const RowPipe&) = delete;

  // Queues a batch; waits while kQueued batches are waiting already.
  Error Send(OutputValue batch);
  // Waits until every batch sent is written.
  Error Drain();

 private:
  static constexpr size_t kQueued = 2;
  void Run();

  RowWriter& writer_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<OutputValue> queue_;
  std::vector<OutputValue> written_;  // for the sending thread to take apart
  bool writing_ = false;  // the thread holds a batch taken off the queue
  bool stop_ = false;
  Error err_;
  std::thread thread_;
};

// The rows of a walk on their way out. A producer calls Rows any number of
// times with any number of rows (a page at a time), or else Row for each row
// of a decoder that hands them over as it reads them, then End once.
template <class T>
class RowSink {
 public:
  // aside: batches of rows handed over one at a time are written by a
  // thread of their own (RowPipe) while the next ones decode. That pays
  // where writing a row costs about as much as decoding it; for rows of a
  // few short cells, moving them to another core costs more than it saves.
  explicit RowSink(RowWriter writer, bool aside = true) : writer_(std::move(writer)), aside_(aside) {}

  Error Rows(std::vector<T> rows) {
    written_ += static_cast<int64_t>(rows.size());
    if (writer_.Streams()) return rows.empty() ? Error{} : writer_.Write(OutputValue(std::move(rows)));
    if (kept_.empty()) kept_ = std::move(rows);
    else kept_.insert(kept_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return {};
  }
  // One row. Formats that stream gather a few rows and hand them together
  // to the writer: a write per row would cost more than the row. Rows wait
  // at most for a batch, or kRowPause after the first of them, or for the
  // next Flush or End. Batches start small, so the first rows show soon,
  // and grow to kRowBatchMax while rows keep coming: each hand-over costs a
  // thread switch.
  Error Row(T&& row) {
    if (!writer_.Batches()) {
      ++written_;
      kept_.push_back(std::move(row));
      return {};
    }
    if (pending_.empty()) {
      pending_.reserve(batch_);
      since_ = std::chrono::steady_clock::now();
    }
    pending_.push_back(std::move(row));
    if (pending_.size() >= batch_) {
      batch_ = std::min(batch_ * 2, kRowBatchMax);
      return Hand();
    }
    if (pending_.size() % kRowClockEvery == 0 && std::chrono::steady_clock::now() - since_ >= kRowPause)
      return Hand();
    return {};
  }
  // Writes the rows Row gathered, and waits until they are out.
  Error Flush() {
    Error e = Hand();
    if (pipe_) {
      Error drained = pipe_->Drain();
      if (!e) e = drained;
    }
    return e;
  }
  Error End() {
    if (Error e = Flush()) return e;
    if (writer_.Streams() || handed_) return writer_.End(OutputValue(std::vector<T>{}));
    OutputValue all(std::move(kept_));
    Error e = writer_.Write(all);
    KeepUntilExit(all);
    return e;
  }
  int64_t written() const { return written_; }

 private:
  static constexpr size_t kRowBatchMin = 512;
  static constexpr size_t kRowBatchMax = 4096;
  static constexpr size_t kRowClockEvery = 16;
  static constexpr std::chrono::milliseconds kRowPause{100};

  // The rows Row gathered, to the writer.
  Error Hand() {
    if (pending_.empty()) return {};
    written_ += static_cast<int64_t>(pending_.size());
    handed_ = true;
    if (!aside_) return writer_.Add(OutputValue(std::exchange(pending_, {})));
    if (!pipe_) pipe_ = std::make_unique<RowPipe>(writer_);
    return pipe_->Send(OutputValue(std::exchange(pending_, {})));
  }

  RowWriter writer_;
  bool aside_;
  size_t batch_ = kRowBatchMin;
  bool handed_ = false;            // Row has handed rows to the writer
  std::unique_ptr<RowPipe> pipe_;  // after writer_: it writes through it
  std::vector<T> kept_;
  std::vector<T> pending_;  // rows Row took that are not handed on yet
  std::chrono::steady_clock::time_point since_;
  int64_t written_ = 0;
};

// A list answer whose rows go out as the client decodes them, in a format
// that streams (csv, jsonl), or whose json is encoded as they come
// (GathersRows). fetch(row) sends the request and hands every row to row;
// rows are written off the main thread, which is why nothing else may write
// to the run's output meanwhile. On failure the rows decoded before it are
// out, whole (json: nothing is), and the error is handled as any (a dry run
// shows its request). aside as for RowSink.
template <class T, class Fetch>
Error StreamRows(const Factory& f, Fetch fetch, bool aside = true) {
  RowSink<T> sink(RowWriter(*f.Stdout, f.Options.Output, f.Options.Fields), aside);
  Error err = fetch(tervano::RowFn<T>([&sink](T&& row) { return sink.Row(std::move(row)); }));
  if (err) {
    (void)sink.Flush();
    return f.HandleCommandResult(OutputValue{}, err);
  }
  return sink.End();
}

// How a walk ended, for the footer.
struct WalkOutcome {
  int64_t rows = 0;
  int64_t total = 0;  // totalElements of the first page
  int nextPage = 0;   // the page after the last one fetched
  bool more = false;  // the service has rows past those written
};

template <class T>
using PageFetch = std::function<Result<tervano::Page<T>>(const tervano::Paging&)>;
// Told before each request: zero-based page, pages announced (0: unknown),
// rows written so far.
using WalkProgress = std::function<void(int page, int pages, int64_t rows)>;

namespace detail {
// The encoding of a page's rows, to notice a service that sends one page again.
template <class T>
size_t RowsFingerprint(const std::vector<T>& rows) {
  std::string text;
  json::Writer w(text);
  for (const T& r : rows) json::EncodeTo(w, r);
  return std::hash<std::string>{}(text);
}
// The request for the page after `rows` rows when a limit leaves fewer than
// a page to fetch: a smaller page at the same offset, when one exists.
tervano::Paging TrimLastRequest(tervano::Paging p, int64_t remaining);
Error PageError(int page, const Error& err);
Error RepeatedPageError(int page);
Error HardStopError();
}  // namespace detail

template <class T>
Result<WalkOutcome> WalkPages(const PageFetch<T>& fetch, tervano::Paging paging, const WalkPlan& plan,
                              RowSink<T>& sink, const WalkProgress& progress = {}) {
  WalkOutcome outcome;
  const std::optional<int64_t> limit = plan.limit;
  // Without --size a small limit is one request of just that many rows.
  if (limit && paging.Size <= 0 && paging.Page == 0 && *limit <= kWalkGuard) paging.Size = static_cast<int>(*limit);
  int announced = 0;
  int requests = 0;
  std::optional<size_t> previous;
  for (;;) {
    if (requests >= kWalkHardStop) return detail::HardStopError();
    // A service that never says how many pages it has is held to the guard too.
    if (requests >= kWalkGuard && announced <= 0 && !limit && !plan.confirmed)
      return WalkGuardError(0, 0);
    tervano::Paging req = limit ? detail::TrimLastRequest(paging, *limit - sink.written()) : paging;
    if (progress) progress(paging.Page, announced, sink.written());
    auto page = fetch(req);
    ++requests;
    if (!page) return detail::PageError(paging.Page, page.error());
    if (requests == 1) {
      announced = page->TotalPages;
      outcome.total = page->TotalElements;
      const int64_t needed = static_cast<int64_t>(announced) - paging.Page;
      if (plan.all && !limit && !plan.confirmed && needed > kWalkGuard) return WalkGuardError(needed, announced);
    }
    std::vector<T> rows = page->Content ? std::move(*page->Content) : std::vector<T>{};
    const bool empty = rows.empty();
    if (!empty) {
      size_t print = detail::RowsFingerprint(rows);
      if (previous && *previous == print) return detail::RepeatedPageError(paging.Page);
      previous = print;
    }
    bool cut = false;
    if (limit && static_cast<int64_t>(rows.size()) > *limit - sink.written()) {
      rows.resize(static_cast<size_t>(*limit - sink.written()));
      cut = true;
    }
    if (Error e = sink.Rows(std::move(rows))) return e;
    const bool lastPage = empty || page->Last || (announced > 0 && paging.Page + 1 >= announced) ||
                          paging.Page == std::numeric_limits<int>::max();
    const bool limitReached = limit && sink.written() >= *limit;
    if (lastPage || limitReached) {
      outcome.more = cut || (!lastPage && limitReached);
      outcome.nextPage = paging.Page + 1;
      break;
    }
    ++paging.Page;
  }
  outcome.rows = sink.written();
  if (Error e = sink.End()) return e;
  return outcome;
}

// A walk into the run's output. On failure, jsonl and csv keep the rows they
// wrote and the other formats have written nothing; a dry run shows the first
// request.
template <class T>
Error RunWalk(const Factory& f, const PageFetch<T>& fetch, const tervano::Paging& paging, const WalkPlan& plan) {
  RowSink<T> sink(RowWriter(*f.Stdout, f.Options.Output, f.Options.Fields));
  auto progress = [&f](int page, int pages, int64_t rows) { f.SetWalkProgress(page, pages, rows); };
  auto done = WalkPages<T>(fetch, paging, plan, sink, progress);
  f.SetWalkProgress(-1, 0, 0);
  if (!done) return f.HandleCommandResult(OutputValue{}, done.error());
  if (done->more) f.ShowPagingFooter(done->rows, done->total, done->nextPage);
  return {};
}

// Whether a page of `shown` rows says that rows exist past it.
template <class T>
bool MoreAfter(const tervano::Page<T>& page, int64_t shown) {
  return shown > 0 && !page.Last && (page.TotalPages <= 0 || page.Number + 1 < page.TotalPages);
}

// One page written as the result, with the footer when more rows exist.
template <class T>
Error HandlePage(const Factory& f, Result<tervano::Page<T>> page) {
  if (!page) return f.HandleCommandResult(OutputValue{}, page.error());
  const int64_t shown = page->Content ? static_cast<int64_t>(page->Content->size()) : 0;
  const bool more = MoreAfter(*page, shown);
  const int64_t total = page->TotalElements;
  const int next = page->Number + 1;
  if (Error e = f.HandleCommandResult(OutputValue(std::move(*page)), Error{})) return e;
  if (more) f.ShowPagingFooter(shown, total, next);
  return {};
}

}  // namespace tv::app
