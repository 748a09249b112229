// What the service clients send and the errors they give back: paging,
// request bodies, the dry-run preview and the service's error answers.
// The REST client and the MCP client share these.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/error.h"
#include "platform/http/http.h"
#include "platform/json/reader.h"
#include "platform/json/records.h"
#include "platform/json/value.h"

namespace tv::tervano {

using json::F;
using json::Omit;

// Paging of a search. Page and Size are sent only when greater than 0.
// Watches a request while it is in flight, for feedback on slow answers:
// called as the request is sent with the count of answer bytes received so
// far; the returned guard is released once the answer is in or the request
// failed, before anything is decoded or written. The MCP client watches a
// whole tool call as one request.
using RequestWatch = std::function<std::shared_ptr<void>(const std::atomic<uint64_t>& received)>;

struct Paging {
  int Page = 0;
  int Size = 0;
  std::vector<std::string> Sort;  // passed through verbatim after trimming

  // Adds "page", "size" and the repeated "sort" parameters.
  void Apply(http::Query& query) const;
};

// What a request would have been; printed instead of sending it in a dry run.
struct RequestPreview {
  std::shared_ptr<const RequestPreview> Discovery;  // request that would run first
  std::string Selection;
  std::string Method;
  std::string URL;
  http::Query Query;
  std::optional<json::Value> Body;  // the body value itself, not its text
  std::map<std::string, std::string> Headers;
  std::string AuthSource;

  static constexpr auto JsonFields() {
    using T = RequestPreview;
    return std::make_tuple(F("discovery", &T::Discovery, Omit::Zero), F("selection", &T::Selection, Omit::Empty),
                           F("method", &T::Method), F("url", &T::URL), F("query", &T::Query, Omit::Empty),
                           F("body", &T::Body, Omit::Zero), F("headers", &T::Headers, Omit::Empty),
                           F("authSource", &T::AuthSource, Omit::Empty));
  }
};

// Returned instead of performing a request in a dry run.
class DryRunError final : public ErrorNode {
 public:
  explicit DryRunError(RequestPreview preview) : Preview(std::move(preview)) {}
  std::string Message() const override { return "dry run"; }
  RequestPreview Preview;
};

// The DryRunError in err or in anything it wraps, else nullptr.
const DryRunError* IsDryRun(const Error& err);

// A response whose status is outside 200..299.
class APIError final : public ErrorNode {
 public:
  APIError(int status, std::string method, std::string url, std::string body)
      : StatusCode(status), Method(std::move(method)), URL(std::move(url)), Body(std::move(body)) {}
  std::string Message() const override;
  std::optional<int> ExitCode() const override;

  int StatusCode;
  std::string Method;
  std::string URL;
  std::string Body;  // the response body up to http::kErrorBodyPrefix bytes, the API key taken out
};

// A request body: any JSON-encodable value, held in its generic form so the
// preview shows the value and the wire text has object keys sorted.
class RequestBody {
 public:
  RequestBody(json::Value v) : value_(std::move(v)) {}
  RequestBody(json::Object o) : value_(std::move(o)) {}
  template <class T>
    requires(!std::is_convertible_v<const T&, json::Value> && !std::is_convertible_v<const T&, json::Object>)
  RequestBody(const T& v) {
    auto text = json::Marshal(v);
    if (!text.ok()) {
      err_ = text.error();
      return;
    }
    auto parsed = json::Parse(*text, json::Numbers::Literal);
    if (!parsed.ok()) {
      err_ = parsed.error();
      return;
    }
    value_ = std::move(*parsed);
  }

  const json::Value& value() const { return value_; }
  // Why the value could not be encoded, if it could not.
  const Error& error() const { return err_; }

 private:
  json::Value value_;
  Error err_;
};

// The encoded body and the preview of one request.
struct Prepared {
  std::string url;  // as sent; the preview's shows no password
  std::string body;
  RequestPreview preview;
};

}  // namespace tv::tervano

namespace tv::json {

template <>
struct Traits<std::shared_ptr<const tervano::RequestPreview>> {
  using P = std::shared_ptr<const tervano::RequestPreview>;
  static void Encode(Writer& w, const P& v) {
    if (v) EncodeRecord(w, *v);
    else w.Null();
  }
  static Error Decode(Reader& r, P& v) {
    if (r.Peek() == Kind::Null && !r.AtEnd()) {
      v.reset();
      return r.ReadNull();
    }
    auto p = std::make_shared<tervano::RequestPreview>();
    if (Error e = DecodeRecord(r, *p)) return e;
    v = std::move(p);
    return {};
  }
  static bool IsEmpty(const P& v) { return !v; }
  static bool IsZero(const P& v) { return !v; }
};

// Written with the body as the JSON the service sent (a string when it was
// not JSON), and without it when empty.
template <>
struct Traits<tervano::APIError> {
  static void Encode(Writer& w, const tervano::APIError& e) {
    w.BeginObject();
    w.Key("statusCode");
    w.Int(e.StatusCode);
    w.Key("method");
    w.String(e.Method);
    w.Key("url");
    w.String(e.URL);
    if (!e.Body.empty()) {
      w.Key("body");
      w.Raw(e.Body);
    }
    w.EndObject();
  }
  static bool IsEmpty(const tervano::APIError&) { return false; }
  static bool IsZero(const tervano::APIError&) { return false; }
};

}  // namespace tv::json
