// Traits of the scalar and container types that are not templates.
#include "platform/json/records.h"

#include <any>
#include <memory>

#include "platform/core/strings.h"

namespace tv::json {

// Reads and writes JSON for scalars, times, generic objects and packed text maps, and carries
// decode plans to the record decoder. The decoders look at the next kind first: null leaves a
// scalar target as it was, and a wrong kind is a type error before the value is read. Peek also
// gives Null at the end of the text, hence the AtEnd test beside it. A plan enters a Context
// through WithDecodePlan, comes back from DecodePlanOf, and takes effect once ScopedDecodePlan
// puts it in the thread's ActivePlan slot, where DecodeRecord looks.
Error Traits<std::string>::Decode(Reader& r, std::string& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::String) return r.TypeError(r.PeekName(), "string");
  return r.ReadString(v);
}

Error Traits<std::string>::Check(Reader& r) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::String) return r.TypeError(r.PeekName(), "string");
  return r.Skip();
}

Error Traits<bool>::Decode(Reader& r, bool& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Bool) return r.TypeError(r.PeekName(), "bool");
  return r.ReadBool(v);
}

Error Traits<double>::Decode(Reader& r, double& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Number) return r.TypeError(r.PeekName(), "float64");
  std::string_view text;
  if (Error e = r.ReadNumber(text)) return e;
  double d;
  // A literal too large for a double, such as 1e999, fails here; parsing into d first leaves v
  // unchanged.
  if (!ParseDouble(text, d))
    return MakeError<DecodeError>("cannot decode number " + Shorten(text) + " into a float64");
  v = d;
  return {};
}

void Traits<Time>::Encode(Writer& w, const Time& v) {
  static const int64_t kFirst = DaysFromCivil(0, 1, 1) * 86400;
  static const int64_t kEnd = DaysFromCivil(10000, 1, 1) * 86400;
  // The year is judged in local time, as the offset can move it: 9999-12-31T23:30:00Z at +01:00 is
  // already in year 10000 and is refused. kEnd itself is out of range.
  int64_t local = v.unix_seconds + v.offset_seconds;
  if (local < kFirst || local >= kEnd) {
    // The null fills the value's place in the output, while the recorded error makes Marshal
    // return a failure instead of the text.
    w.Null();
    w.Fail(MakeError<EncodeError>("json: time year outside of range [0,9999]"));
    return;
  }
  w.String(v.Format());
}

Error Traits<Time>::Decode(Reader& r, Time& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::String) return r.TypeError(r.PeekName(), "time");
  std::string s;
  if (Error e = r.ReadString(s)) return e;
  auto t = ParseRFC3339(s);
  if (!t) return MakeError<DecodeError>("parsing time " + QuoteShort(s) + " as RFC 3339: invalid time");
  v = *t;
  return {};
}

bool Traits<Value>::IsEmpty(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return !v.as_bool();
    case Kind::Int: return v.as_int() == 0;
    case Kind::Double: return v.as_double() == 0;
    case Kind::Number: return v.ToDouble() == 0.0;
    case Kind::String:
    // A Raw is judged by its text, not its meaning: the two characters [] are not empty.
    case Kind::Raw: return v.as_string().empty();
    case Kind::Array: return v.as_array().empty();
    case Kind::Object: return v.as_object().empty();
    default: return false;
  }
}

Error Traits<Object>::Decode(Reader& r, Object& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) {
    v = Object();
    return r.ReadNull();
  }
  if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
  // Reading into a separate value keeps v intact on failure; on success the object is replaced,
  // not merged.
  Value val;
  if (Error e = r.ReadValue(val)) return e;
  v = std::move(val.as_object());
  return {};
}

Error Traits<Object>::Check(Reader& r) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
  return r.Skip();
}

namespace {
const std::string kPlanKey = "json.decode-plan";
}  // namespace

Context WithDecodePlan(const Context& ctx, DecodePlan plan) {
  if (plan.empty()) return ctx;
  // DecodePlanOf casts to exactly std::shared_ptr<const DecodePlan>. Storing another type here
  // would make that cast yield null, and records would silently be decoded whole.
  return ctx.WithValue(kPlanKey, std::make_shared<const DecodePlan>(std::move(plan)));
}

// The pointer is borrowed from the shared_ptr stored in the context, so it must not be used after
// that value is gone.
const DecodePlan* DecodePlanOf(const Context& ctx) {
  const std::any* v = ctx.Value(kPlanKey);
  if (!v) return nullptr;
  const auto* p = std::any_cast<std::shared_ptr<const DecodePlan>>(v);
  return p ? p->get() : nullptr;
}

namespace detail {
// Returned by reference so that ScopedDecodePlan can swap and restore the pointer; a plan set on
// one thread does not reach decodes on another.
const DecodePlan*& ActivePlan() {
  thread_local const DecodePlan* plan = nullptr;
  return plan;
}

bool KeyMatches(std::string_view field_key, std::string_view key) { return EqualFoldASCII(field_key, key); }
}  // namespace detail

void Traits<PackedStringMap>::Encode(Writer& w, const PackedStringMap& m) {
  if (!m) {
    w.Null();
    return;
  }
  w.BeginObject();
  m.each([&](std::string_view k, std::string_view v) {
    w.Key(k);
    w.String(v);
  });
  w.EndObject();
}

// Like std::optional<std::map<std::string, std::string>>: null makes it
// absent, an object is merged into what is there.
Error Traits<PackedStringMap>::Decode(Reader& r, PackedStringMap& m) {
  if (r.Peek() == Kind::Null && !r.AtEnd()) {
    m.reset();
    return r.ReadNull();
  }
  if (r.Peek() != Kind::Object) return r.TypeError(r.PeekName(), "object");
  if (Error e = r.BeginObject()) return e;
  // The entries are packed as they come; when the keys come sorted and
  // distinct into an absent map (the usual answer) that is the map already.
  thread_local std::string packed;
  // A decode that failed midway leaves its bytes behind, so the buffer is emptied on entry.
  packed.clear();
  // An entry is a 4-byte length in host order and the bytes, for key then value: "ab" with "x"
  // takes 4+2+4+1 = 11 bytes.
  auto put = [](std::string_view s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    packed.append(reinterpret_cast<const char*>(&n), sizeof n);
    packed.append(s);
  };
  // A map that already has a value needs merging, so it can't take the direct path.
  bool in_order = !m.has_value();
  size_t last_at = 0, last_len = 0;  // the previous key, inside packed
  uint32_t count = 0;
  std::string key, v;
  Error err;
  while (r.NextMember(key, err)) {
    // Decoding null leaves the string alone; without this, {"a":"x","b":null} would give b the
    // text "x".
    v.clear();
    if (Error e = Traits<std::string>::Decode(r, v)) return e;
    // The test is strict, so a repeated key also ends the direct path. The previous key is kept as
    // an offset because packed may reallocate as it grows.
    if (in_order && count > 0 && !(std::string_view(packed).substr(last_at, last_len) < key)) in_order = false;
    last_len = key.size();
    // Taken before put appends: the key's bytes will start after its 4-byte length.
    last_at = packed.size() + 4;
    put(key);
    put(v);
    ++count;
  }
  // NextMember returns false both at the end of the object and on an error; only err tells them
  // apart.
  if (err) return err;
  // A text too long for its 32-bit length also exceeds this limit, so a truncated length never
  // gets into a map.
  if (packed.size() > UINT32_MAX / 2) return MakeError<DecodeError>("object too large");
  if (in_order) {
    m = PackedStringMap::FromSortedPacked(packed, count);
    return {};
  }
  std::vector<std::pair<std::string, std::string>> entries;
  auto add = [&](std::string_view k, std::string_view val) { entries.emplace_back(k, val); };
  // Old entries go in before the decoded ones, so the newest text for a repeated key comes last in
  // the list.
  m.each(add);
  PackedStringMap::EachPacked(packed.data(), count, add);
  m = PackedStringMap(std::move(entries));
  return {};
}

Error Traits<PackedStringMap>::Check(Reader& r) {
  if (r.Peek() == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (r.Peek() != Kind::Object) return r.TypeError(r.PeekName(), "object");
  if (Error e = r.BeginObject()) return e;
  std::string key;
  Error err;
  while (r.NextMember(key, err)) {
    if (Error e = Traits<std::string>::Check(r)) return e;
  }
  return err;
}

}  // namespace tv::json
