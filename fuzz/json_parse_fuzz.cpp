// libFuzzer target for the JSON module: both parse modes, both number modes,
// re-encoding stability, the stream reader's stopping point, raw values and
// record decoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/strings.h"
#include "platform/json/json.h"
#include "tervano/types.h"

namespace {

using namespace tv;
using namespace tv::json;

[[noreturn]] void Fail(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "CHECK failed: %s\ninput: %s\ndetail: %s\n", what, Quote(input).c_str(),
               Quote(detail).c_str());
  std::abort();
}

// The macro reads a variable called text from the scope it is used in, so each function using it
// must name its input that way. The detail is evaluated only after the condition has failed, which
// is why a check may pass error().Message() for a result that is normally ok.
#define CHECK(cond, detail) \
  do {                      \
    if (!(cond)) Fail(#cond, text, (detail)); \
  } while (0)

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// What every encoding must look like: valid UTF-8, no raw control bytes,
// none of < > & U+2028 U+2029.
bool CleanEncoding(std::string_view s) {
  if (!IsValidUTF8(s)) return false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // A newline passes; every other byte below 0x20 fails, tab and carriage return included.
    if (u < 0x20 && c != '\n') return false;
    if (c == '<' || c == '>' || c == '&') return false;
  }
  return s.find("\xe2\x80\xa8") == std::string_view::npos && s.find("\xe2\x80\xa9") == std::string_view::npos;
}

struct Sub {
  std::string S;
  std::optional<int> I;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("s", &Sub::S, Omit::Empty), F("i", &Sub::I, Omit::Empty));
  }
};

// Mixes signed, unsigned and 8-bit integers, a double, a time, nested records, a map and free-form
// JSON, with members under Omit::Empty, Omit::Zero and no omission, so one round trip passes
// through all of them.
struct Rec {
  std::string Name;
  int Count = 0;
  int64_t Big = 0;
  uint8_t Small = 0;
  uint64_t Unsigned = 0;
  double D = 0;
  bool B = false;
  Time T;
  std::optional<std::vector<Sub>> Subs;
  std::map<std::string, Value> Map;
  std::optional<Object> Obj;
  std::optional<std::string> Opt;
  Value Any;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("name", &Rec::Name), F("count", &Rec::Count, Omit::Empty), F("big", &Rec::Big),
                           F("small", &Rec::Small), F("unsigned", &Rec::Unsigned), F("d", &Rec::D),
                           F("b", &Rec::B, Omit::Empty), F("t", &Rec::T, Omit::Zero), F("subs", &Rec::Subs),
                           F("map", &Rec::Map, Omit::Empty), F("obj", &Rec::Obj, Omit::Zero),
                           F("opt", &Rec::Opt, Omit::Empty), F("any", &Rec::Any, Omit::Empty));
  }
};

template <class T>
void CheckRecordRoundTrip(std::string_view text) {
  T rec;
  // Text that does not decode into T ends the check here; only accepted input has a round trip to
  // keep.
  if (Unmarshal(text, rec)) return;
  auto once = Marshal(rec);
  CHECK(once.ok(), once.error().Message());
  CHECK(CleanEncoding(*once), *once);
  T again;
  Error e = UnmarshalExact(*once, again);
  CHECK(!e, e.Message() + " in " + *once);
  auto twice = Marshal(again);
  // The second encoding is compared with the first, not with the input, whose spacing may differ
  // from what Marshal writes.
  CHECK(twice.ok() && *twice == *once, *once + " vs " + (twice.ok() ? *twice : twice.error().Message()));
}

void CheckValue(std::string_view text, Numbers numbers) {
  auto exact = Parse(text, numbers);
  size_t consumed = 0;
  auto first = ParseFirst(text, numbers, &consumed);
  // When not even a first value can be read, the exact parse must fail as well, and the error must
  // be a DecodeError.
  if (!first.ok()) {
    CHECK(!exact.ok(), "exact parse accepted what first-value parse refused");
    CHECK(first.error().As<DecodeError>(), first.error().Message());
    return;
  }
  CHECK(consumed <= text.size(), "consumed past the end");
  // The exact parse accepts the text just when only blanks follow the first value: "1 " must pass,
  // while "1 2" must fail although its first value is fine.
  CHECK(exact.ok() == IsBlank(text.substr(consumed)), exact.ok() ? "" : exact.error().Message());

  std::string enc = Encode(*first);
  CHECK(CleanEncoding(enc), enc);
  if (exact.ok()) CHECK(Encode(*exact) == enc, enc);

  // encode(parse(encode(v))) == encode(v), compact and indented alike.
  auto re = Parse(enc, numbers);
  CHECK(re.ok(), re.error().Message() + " in " + enc);
  CHECK(Encode(*re) == enc, enc + " vs " + Encode(*re));
  // Compares the values themselves too, since equal text alone would not show a difference that
  // encoding hides.
  CHECK(*re == *first, enc);
  std::string ind = Encode(*first, 2);
  auto re_ind = Parse(ind, numbers);
  CHECK(re_ind.ok() && Encode(*re_ind) == enc, ind);

  // The value's own text, re-read exactly, gives the same value.
  auto prefix = Parse(text.substr(0, consumed), numbers);
  // consumed counts from the start of the text, so this prefix includes blanks before the value.
  CHECK(prefix.ok() && Encode(*prefix) == enc, text.substr(0, consumed));

  // Raw copies of the value's text are valid JSON with the same content.
  std::string raw = Encode(Value::Raw(std::string(text.substr(0, consumed))));
  auto raw_back = Parse(raw, numbers);
  CHECK(raw_back.ok(), raw);
  // The raw copy need not equal enc byte for byte, so it is parsed and encoded again before the
  // comparison.
  CHECK(Encode(*raw_back) == enc, raw + " vs " + enc);
}

void CheckStream(std::string_view text) {
  std::istringstream in{std::string(text)};
  auto read = ReadFirstValueText(in);
  // Drains what ReadFirstValueText left in the stream. The extra parentheses keep this from being
  // parsed as a function declaration.
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // What is left must be the tail of the input. The size test comes first so that the subtraction
  // cannot wrap.
  CHECK(rest.size() <= text.size() && text.substr(text.size() - rest.size()) == rest, rest);
  size_t consumed = 0;
  auto first = ParseFirst(text, Numbers::Literal, &consumed);
  if (first.ok()) {
    // Exactly the first value's bytes, nothing after them.
    CHECK(read.ok(), read.error().Message());
    CHECK(rest == text.substr(consumed), rest);
    // With text "  [1] x", consumed 5 and "[1]" read, start is 2 and the two bytes before it must
    // be blank. Should read be longer than consumed, start wraps, but the size test below fails
    // before substr uses it.
    size_t start = consumed - read->size();
    CHECK(read->size() <= consumed && text.substr(start, read->size()) == *read && IsBlank(text.substr(0, start)),
          *read);
    return;
  }
  // A broken first value is reported the same way from the stream.
  Error err = read.ok() ? Parse(*read).error() : read.error();
  // A missing err means read was ok, so the detail may dereference it.
  CHECK(err, "stream text parsed but the input did not: " + *read);
  CHECK(err.Message() == first.error().Message(), err.Message() + " vs " + first.error().Message());
}

// Takes any bytes, not just valid JSON: the writer must report no error and still produce a
// document that parses.
void CheckRaw(std::string_view text) {
  std::string out;
  Writer w(out);
  w.Raw(text);
  CHECK(!w.error(), w.error().Message());
  CHECK(Parse(out).ok(), out);
  CHECK(CleanEncoding(out), out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckValue(text, Numbers::Literal);
  CheckValue(text, Numbers::Double);
  CheckStream(text);
  CheckRaw(text);
  CheckRecordRoundTrip<Rec>(text);
  CheckRecordRoundTrip<tervano::Page<tervano::OHLCVData>>(text);
  return 0;
}
