// The request and answer forms the endpoint handlers work with, apart from
// the HTTP library, plus the shared pieces: error answers, paging, reading
// JSON bodies and writing page envelopes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <algorithm>

#include "platform/core/error.h"
#include "platform/json/json.h"
#include "tv-mock/lib/market.h"

namespace tv::mock {

struct Call {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> query;
  std::string body;
  std::vector<std::string> path_args;  // the {placeholders} of the route, in order

  std::optional<std::string> Param(std::string_view name) const;
  std::vector<std::string> Params(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A failed request: its status, a short code and a message for the user.
class RequestError final : public ErrorNode {
 public:
  RequestError(int status, std::string code, std::string message)
      : status_(status), code_(std::move(code)), message_(std::move(message)) {}
  std::string Message() const override { return message_; }
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
  std::string message_;
};

Error BadRequest(std::string message);
Error NotFound(std::string message);

// {"error":code,"message":...,"status":N,"path":...}
std::string ErrorBody(int status, std::string_view code, std::string_view message, std::string_view path);
Reply ErrorReply(int status, std::string_view code, std::string_view message, std::string_view path);

struct SortOrder {
  std::string property;
  bool descending = false;
};

struct Paging {
  int64_t page = 0;
  int64_t size = 20;
  std::vector<SortOrder> sort;
};

// "page", "size" and "sort" ("property" or "property,asc|desc", repeatable).
// Sizes above max_size are cut down to it, as the service does.
Result<Paging> ReadPaging(const Call& call, int64_t default_size, int64_t max_size);

// The body as a JSON object; an empty body is an empty object.
Result<json::Object> ReadBody(const Call& call);

// Typed members of a request body. Absent or null members give nullopt; a
// member of the wrong type is a bad request naming it.
Result<std::optional<std::string>> StringMember(const json::Object& body, std::string_view key);
Result<std::optional<std::vector<std::string>>> StringListMember(const json::Object& body, std::string_view key);
Result<std::optional<double>> NumberMember(const json::Object& body, std::string_view key);
// An RFC 3339 instant, as seconds.
Result<std::optional<int64_t>> TimeMember(const json::Object& body, std::string_view key);
Result<std::optional<int64_t>> TimeParam(const Call& call, std::string_view name);
// "timeInterval" (or the given key), DAILY when absent.
Result<const Interval*> IntervalMember(const json::Object& body, std::string_view key = "timeInterval");

// The half-open range of positions [begin, end) a page covers.
struct Slice {
  int64_t begin = 0;
  int64_t end = 0;
};
Slice PageSlice(const Paging& p, int64_t total);

// Orders items by the requested sort; properties not in `keys` are a bad
// request listing the ones that are.
using SortKey = std::variant<double, std::string>;
template <class T>
using SortKeys = std::vector<std::pair<std::string_view, std::function<SortKey(const T&)>>>;

Error UnknownSortProperty(std::string_view property, const std::vector<std::string_view>& known);

template <class T>
Error ApplySort(std::vector<T>& items, const std::vector<SortOrder>& sort, const SortKeys<T>& keys) {
  std::vector<std::pair<const std::function<SortKey(const T&)>*, bool>> order;
  for (const auto& s : sort) {
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == s.property; });
    if (it == keys.end()) {
      std::vector<std::string_view> known;
      for (const auto& k : keys) known.push_back(k.first);
      return UnknownSortProperty(s.property, known);
    }
    order.emplace_back(&it->second, s.descending);
  }
  if (order.empty()) return {};
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
    for (const auto& [key, desc] : order) {
      SortKey ka = (*key)(a), kb = (*key)(b);
      if (ka == kb) continue;
      return desc ? kb < ka : ka < kb;
    }
    return false;
  });
  return {};
}

// Writes the page envelope; `content` writes the elements of the slice.
void WritePage(json::Writer& w, const Paging& p, int64_t total, const std::function<void(json::Writer&, Slice)>& content);

}  // namespace tv::mock
