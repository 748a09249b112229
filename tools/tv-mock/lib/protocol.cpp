/*
 * Turns request text into checked values and writes the common parts of the answers. The readers
 * return a Result holding either the value or a RequestError, whose status and code the server
 * puts into the error reply. For optional body members, missing and null both give an empty
 * optional, while a wrong type is an error. ReadPaging checks page, size and sort; PageSlice and
 * WritePage then rely on its guarantee that page is not negative and on a size of at least 1.
 */
#include "tv-mock/lib/protocol.h"

#include <charconv>

#include "platform/core/strings.h"
#include "platform/core/time.h"

namespace tv::mock {

// An absent parameter gives nullopt, while "page=" gives an empty string, so callers can tell them
// apart. Use Params for a name that may be repeated.
std::optional<std::string> Call::Param(std::string_view name) const {
  auto it = query.find(std::string(name));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Call::Params(std::string_view name) const {
  std::vector<std::string> out;
  auto [b, e] = query.equal_range(std::string(name));
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

// The status and code travel inside the error, and Server::Impl::Answer takes them out again with
// As<RequestError>. Errors of other types end as 500.
Error BadRequest(std::string message) { return MakeError<RequestError>(400, "bad_request", std::move(message)); }
Error NotFound(std::string message) { return MakeError<RequestError>(404, "not_found", std::move(message)); }

std::string ErrorBody(int status, std::string_view code, std::string_view message, std::string_view path) {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("error");
  w.String(code);
  w.Key("message");
  w.String(message);
  w.Key("status");
  w.Int(status);
  w.Key("path");
  w.String(path);
  w.EndObject();
  return out;
}

Reply ErrorReply(int status, std::string_view code, std::string_view message, std::string_view path) {
  Reply r;
  r.status = status;
  r.body = ErrorBody(status, code, message, path);
  return r;
}

namespace {

// The whole trimmed text has to be a number: " 12 " passes, while "12x", "+5" and values beyond 64
// bits fail. Since out may already be changed on failure, as "12x" stores 12, callers have to drop
// it.
bool ParseInt(std::string_view s, int64_t& out) {
  s = TrimSpace(s);
  if (s.empty()) return false;
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Wording for error messages; the three number kinds read the same because the difference means
// nothing to a client.
std::string TypeName(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "a boolean";
    case json::Kind::Number:
    case json::Kind::Double:
    case json::Kind::Int: return "a number";
    case json::Kind::String: return "a string";
    case json::Kind::Array: return "an array";
    case json::Kind::Object: return "an object";
    case json::Kind::Raw: return "a JSON value";
  }
  return "a value";
}

Error WrongType(std::string_view key, std::string_view want, const json::Value& got) {
  return BadRequest(Quote(key) + " must be " + std::string(want) + ", not " + TypeName(got));
}

}  // namespace

// A size above max_size is lowered, not refused: with a maximum of 500, size=1000 gives 500.
// default_size is taken unchecked, so it has to be at least 1, because the page functions divide
// by it.
Result<Paging> ReadPaging(const Call& call, int64_t default_size, int64_t max_size) {
  Paging p;
  p.size = default_size;
  if (auto page = call.Param("page")) {
    if (!ParseInt(*page, p.page) || p.page < 0)
      return BadRequest("page must be a whole number from 0 up, not " + Quote(*page));
  }
  if (auto size = call.Param("size")) {
    if (!ParseInt(*size, p.size) || p.size < 1)
      return BadRequest("size must be a whole number from 1 up, not " + Quote(*size));
    p.size = std::min(p.size, max_size);
  }
  // The parameter may be repeated, and the order given is kept. Blank entries are skipped.
  for (const std::string& raw : call.Params("sort")) {
    std::string_view s = TrimSpace(raw);
    if (s.empty()) continue;
    SortOrder o;
    size_t comma = s.find(',');
    // Without a comma the position is npos, and substr then takes the whole text. "name, DESC"
    // gives the property name in descending order, while "name," is refused for its empty
    // direction.
    o.property = std::string(TrimSpace(s.substr(0, comma)));
    if (comma != std::string_view::npos) {
      std::string dir = ToLowerASCII(TrimSpace(s.substr(comma + 1)));
      if (dir == "desc") o.descending = true;
      else if (dir != "asc") return BadRequest("sort direction must be asc or desc, not " + Quote(dir));
    }
    if (o.property.empty()) return BadRequest("sort needs a property name, as in sort=name,asc");
    p.sort.push_back(std::move(o));
  }
  return p;
}

// Endpoints pass the names they can sort by; an empty list means sorting is not offered and gets
// its own message.
Error UnknownSortProperty(std::string_view property, const std::vector<std::string_view>& known) {
  std::string list;
  for (auto k : known) {
    if (!list.empty()) list += ", ";
    list += k;
  }
  if (known.empty()) return BadRequest("this endpoint cannot sort; drop sort=" + std::string(property));
  return BadRequest("cannot sort by " + Quote(property) + "; sortable: " + list);
}

// A blank body counts as an empty object, so a request without one runs with every member absent.
// Any other JSON type at the top level is refused.
Result<json::Object> ReadBody(const Call& call) {
  if (TrimSpace(call.body).empty()) return json::Object{};
  auto v = json::Parse(call.body, json::Numbers::Literal);
  if (!v.ok()) return BadRequest("malformed JSON body: " + v.error().Message());
  if (!v->is_object()) return BadRequest("the request body must be a JSON object, not " + TypeName(*v));
  return std::move(v->as_object());
}

Result<std::optional<std::string>> StringMember(const json::Object& body, std::string_view key) {
  const json::Value* v = body.find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return WrongType(key, "a string", *v);
  return std::optional<std::string>(v->as_string());
}

// An empty array gives a present, empty list, which differs from an absent member. One element
// that is not a string refuses the whole list.
Result<std::optional<std::vector<std::string>>> StringListMember(const json::Object& body, std::string_view key) {
  const json::Value* v = body.find(key);
  if (!v || v->is_null()) return std::optional<std::vector<std::string>>();
  if (!v->is_array()) return WrongType(key, "an array of strings", *v);
  std::vector<std::string> out;
  for (const auto& e : v->as_array()) {
    if (!e.is_string()) return BadRequest(Quote(key) + " must hold only strings, found " + TypeName(e));
    out.push_back(e.as_string());
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

Result<std::optional<double>> NumberMember(const json::Object& body, std::string_view key) {
  const json::Value* v = body.find(key);
  if (!v || v->is_null()) return std::optional<double>();
  if (!v->is_number()) return WrongType(key, "a number", *v);
  return v->ToDouble();
}

namespace {
// Returns whole Unix seconds: 2025-06-01T00:00:00Z becomes 1748736000. The error quotes the text
// as sent, before trimming.
Result<std::optional<int64_t>> ParseInstant(std::string_view key, const std::string& text) {
  auto t = ParseRFC3339(TrimSpace(text));
  if (!t) return BadRequest(Quote(key) + " must be an RFC 3339 time such as 2025-06-01T00:00:00Z, not " + Quote(text));
  return std::optional<int64_t>(t->unix_seconds);
}
}  // namespace

// Unlike TimeParam, an empty string here is not taken as absent; it reaches ParseInstant and is
// refused.
Result<std::optional<int64_t>> TimeMember(const json::Object& body, std::string_view key) {
  auto s = StringMember(body, key);
  if (!s.ok()) return s.error();
  if (!*s) return std::optional<int64_t>();
  return ParseInstant(key, **s);
}

Result<std::optional<int64_t>> TimeParam(const Call& call, std::string_view name) {
  auto s = call.Param(name);
  if (!s || TrimSpace(*s).empty()) return std::optional<int64_t>();
  return ParseInstant(name, *s);
}

// An absent or null member means the daily interval, so a successful result is not a null pointer.
// An unknown name is answered with the list of known ids.
Result<const Interval*> IntervalMember(const json::Object& body, std::string_view key) {
  auto s = StringMember(body, key);
  if (!s.ok()) return s.error();
  if (!*s) return &DailyInterval();
  const Interval* iv = FindInterval(**s);
  if (!iv) {
    std::string known;
    for (const auto& i : Intervals()) known += (known.empty() ? "" : ", ") + std::string(i.id);
    return BadRequest("unknown " + std::string(key) + " " + Quote(**s) + "; use one of " + known);
  }
  return iv;
}

// Gives the half-open range of element positions on the page. With 45 elements and size 20, page 2
// is 40 to 45 and page 3 is the empty range 45 to 45.
Slice PageSlice(const Paging& p, int64_t total) {
  Slice s;
  // Pages far past the end are empty, without overflowing.
  if (p.page > total / p.size) return {total, total};
  // The check above leaves page at most total / size, so this product cannot exceed total.
  s.begin = std::min(total, p.page * p.size);
  s.end = std::min(total, s.begin + p.size);
  return s;
}

// content is called once, inside the open array, and has to write exactly the elements of the
// slice it gets: numberOfElements is computed from the slice, not counted from the output.
void WritePage(json::Writer& w, const Paging& p, int64_t total,
               const std::function<void(json::Writer&, Slice)>& content) {
  const Slice s = PageSlice(p, total);
  // Rounds up: 45 elements at size 20 give 64 / 20 = 3 pages, and 0 elements give 0 pages.
  const int64_t pages = (total + p.size - 1) / p.size;
  w.BeginObject();
  w.Key("size");
  w.Int(p.size);
  w.Key("number");
  w.Int(p.page);
  w.Key("sort");
  w.BeginArray();
  for (const auto& o : p.sort) {
    w.BeginObject();
    w.Key("direction");
    w.String(o.descending ? "DESC" : "ASC");
    w.Key("property");
    w.String(o.property);
    w.Key("ignoreCase");
    w.Bool(false);
    w.Key("nullHandling");
    w.String("NATIVE");
    w.EndObject();
  }
  w.EndArray();
  w.Key("content");
  w.BeginArray();
  content(w, s);
  w.EndArray();
  w.Key("totalElements");
  w.Int(total);
  w.Key("totalPages");
  w.Int(pages);
  w.Key("numberOfElements");
  w.Int(s.end - s.begin);
  w.Key("first");
  w.Bool(p.page == 0);
  w.Key("last");
  // With no elements pages is 0, so page 0 passes 0 >= -1 and is first, last and empty at once.
  w.Bool(p.page >= pages - 1);
  w.Key("empty");
  w.Bool(s.end == s.begin);
  w.EndObject();
}

}  // namespace tv::mock
