/*
 * Runs the thread that writes row batches, and supplies the limit checks, messages and request
 * trimming for a walk. Send and Drain on one side and Run on the other share the queue, the
 * written batches and the first error, under one mutex and one condition variable.
 */
#include "app/walk.h"

#include <climits>

namespace tv::app {

// Run may start at once, so thread_ is declared last in the class, after the members it uses.
RowPipe::RowPipe(RowWriter& writer) : writer_(writer), thread_([this] { Run(); }) {}

// Run returns only when the queue is empty, so batches still waiting are written before join comes
// back.
RowPipe::~RowPipe() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

Error RowPipe::Send(OutputValue batch) {
  std::vector<OutputValue> written;
  {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [&] { return queue_.size() < kQueued || err_; });
    if (err_) return err_;
    queue_.push_back(std::move(batch));
    written.swap(written_);
  }
  changed_.notify_all();
  return {};
}

Error RowPipe::Drain() {
  std::vector<OutputValue> written;  // taken apart once the lock is let go
  std::unique_lock<std::mutex> lock(mu_);
  // An empty queue is not enough: the last batch may be off the queue and still being written.
  changed_.wait(lock, [&] { return (queue_.empty() && !writing_) || err_; });
  written.swap(written_);
  return err_;
}

void RowPipe::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || stop_; });
    if (queue_.empty()) return;
    OutputValue batch = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    Error e = writer_.Add(batch);
    lock.lock();
    // Rows are freed by the thread that made them: one thread freeing what
    // another allocates makes both wait on the allocator.
    written_.push_back(std::move(batch));
    writing_ = false;
    if (e && !err_) err_ = e;
    // A Send waiting for room wakes after this, finds err_ set and returns it without queueing its
    // batch.
    if (err_) queue_.clear();
    changed_.notify_all();
  }
}

Error CheckLimit(int64_t limit) {
  if (limit <= 0) return NewError("--limit must be a positive number of rows, not " + std::to_string(limit));
  if (limit > kMaxLimit) {
    return NewError("--limit must be at most " + std::to_string(kMaxLimit) + " rows, not " + std::to_string(limit));
  }
  return {};
}

// With 250 pages announced and a start at zero-based page 50, WalkPages passes 200 and 250. Zero
// requests means the number is unknown.
Error WalkGuardError(int64_t requests, int64_t pages) {
  std::string msg = "--all would send ";
  if (requests > 0) {
    msg += std::to_string(requests) + " requests (" + std::to_string(pages) + " pages), more than " +
           std::to_string(kWalkGuard);
  } else {
    msg += "more than " + std::to_string(kWalkGuard) + " requests (the service does not say how many pages)";
  }
  msg += "; stop earlier with --limit N or confirm with --yes";
  return MakeError<ConfirmationRequiredError>("", std::vector<std::string>{"--yes"}, std::move(msg));
}

std::string PagingFooter(int64_t shown, int64_t total, int nextPage) {
  std::string line = std::to_string(shown) + " rows shown";
  if (total > shown) line += " of " + std::to_string(total);
  line += "; --page " + std::to_string(nextPage) + " for the next page, --all for every page";
  return line;
}

namespace detail {

tervano::Paging TrimLastRequest(tervano::Paging p, int64_t remaining) {
  if (p.Size <= 0 || remaining <= 0 || remaining >= p.Size) return p;
  const int64_t offset = static_cast<int64_t>(p.Page) * p.Size;
  // Page 2 of size 50 starts at row 100. With 25 rows left it becomes page 4 of size 25; with 30
  // left no page starts at 100, so the request stays as it is and WalkPages cuts the surplus.
  if (offset % remaining != 0 || offset / remaining > INT_MAX) return p;
  p.Page = static_cast<int>(offset / remaining);
  p.Size = static_cast<int>(remaining);
  return p;
}

Error PageError(int page, const Error& err) { return Wrap("page " + std::to_string(page), err); }

Error RepeatedPageError(int page) {
  return NewError("page " + std::to_string(page) + " repeats the page before it; stopped the walk");
}

// WalkPages checks this before each request, even with --yes or --limit.
Error HardStopError() {
  return NewError("stopped after " + std::to_string(kWalkHardStop) +
                  " requests: the service never marked a last page");
}

}  // namespace detail
}  // namespace tv::app
