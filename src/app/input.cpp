#include "app/input.h"

#include <streambuf>

#include "platform/core/fileops.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/json/records.h"

namespace tv::app {

std::vector<std::string> ParseCSV(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (const std::string& piece : Split(text, ',')) {
    std::string_view t = TrimSpace(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

namespace {

// Decodes one JSON value into an object (null → none).
Result<std::optional<json::Object>> DecodeObject(std::string_view text, bool exact) {
  json::Reader r(text, json::Numbers::Double);
  if (r.AtEnd()) return MakeError<json::DecodeError>("unexpected end of JSON input");
  std::optional<json::Object> obj;
  if (r.Peek() == json::Kind::Null) {
    if (Error e = r.ReadNull()) return e;
  } else {
    json::Object o;
    if (Error e = json::DecodeFrom(r, o)) return e;
    obj = std::move(o);
  }
  if (exact && !r.AtEnd()) return r.SyntaxError("after top-level value");
  return obj;
}

// A filter file is read whole; pipes stay allowed (a filter made on the
// fly), but an endless source such as /dev/zero must not fill the memory.
// Standard input is held to the same size.
constexpr size_t kMaxFilterFile = size_t{4} << 20;

// Hands on at most limit bytes of another buffer, then reports the end and
// remembers whether there was more. Takes nothing beyond what is read from
// it, so the rest stays in the other buffer.
class CappedBuffer final : public std::streambuf {
 public:
  CappedBuffer(std::streambuf* src, size_t limit) : src_(src), left_(limit) {}
  bool overrun() const { return overrun_; }

 protected:
  int_type underflow() override {
    if (!src_) return traits_type::eof();
    if (left_ == 0) {
      overrun_ = !traits_type::eq_int_type(src_->sgetc(), traits_type::eof());
      return traits_type::eof();
    }
    return src_->sgetc();
  }
  int_type uflow() override {
    int_type c = underflow();
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    --left_;
    return src_->sbumpc();
  }

 private:
  std::streambuf* src_;
  size_t left_;
  bool overrun_ = false;
};

}  // namespace

Result<std::optional<json::Object>> LoadJSONObject(std::string_view filter, bool read_stdin, std::istream& in) {
  if (!TrimSpace(filter).empty()) {
    std::string text;
    if (filter.front() == '@') {
      auto data = fs::ReadWholeFile(std::string(filter.substr(1)), kMaxFilterFile);
      if (!data) return Wrap("read filter file", data.error());
      text = std::move(*data);
    } else {
      text = std::string(filter);
    }
    auto obj = DecodeObject(text, true);
    if (!obj) return Wrap("decode filter json", obj.error());
    return obj;
  }
  if (read_stdin) {
    CappedBuffer capped(in.rdbuf(), kMaxFilterFile);
    std::istream limited(&capped);
    auto text = json::ReadFirstValueText(limited);
    // Only a text cut at the limit looks beyond it: an object or list that
    // ends within the limit is taken without reading on.
    if (capped.overrun()) {
      return Wrap("decode stdin json",
                  NewError("read standard input: larger than " + std::to_string(kMaxFilterFile) + " bytes"));
    }
    if (!text) return Wrap("decode stdin json", text.error());
    auto obj = DecodeObject(*text, false);
    if (!obj) return Wrap("decode stdin json", obj.error());
    return obj;
  }
  return std::optional<json::Object>(json::Object{});
}

namespace {

bool TwoDigits(std::string_view s, size_t at, int& v) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  v = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

// "YYYY-MM-DD" at the start of s.
bool ParseDate(std::string_view s, int& y, int& m, int& d) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  int hi, lo;
  if (!TwoDigits(s, 0, hi) || !TwoDigits(s, 2, lo) || !TwoDigits(s, 5, m) || !TwoDigits(s, 8, d)) return false;
  y = hi * 100 + lo;
  if (m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "YYYY-MM-DD HH:MM:SS[.fff]" in UTC.
std::optional<int64_t> ParseSpaced(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (!ParseDate(s, y, mo, d) || s.size() < 19 || s[10] != ' ' || !TwoDigits(s, 11, h) || s[13] != ':' ||
      !TwoDigits(s, 14, mi) || s[16] != ':' || !TwoDigits(s, 17, sec))
    return std::nullopt;
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
}

}  // namespace

Result<std::string> NormalizeTimeInput(std::string_view text, bool end_of_day) {
  std::string_view t = TrimSpace(text);
  if (t.empty()) return std::string();
  if (auto ts = ParseRFC3339(t)) return ts->FormatUTCSeconds();
  if (auto secs = ParseSpaced(t)) return Time::FromUnix(*secs).FormatUTCSeconds();
  int y, m, d;
  if (t.size() == 10 && ParseDate(t, y, m, d)) {
    int64_t secs = DaysFromCivil(y, m, d) * 86400;
    if (end_of_day) secs += 86399;
    return Time::FromUnix(secs).FormatUTCSeconds();
  }
  return NewError("unsupported datetime value " + QuoteShort(t));
}

std::string MaskSecret(std::string_view text) {
  std::string_view t = TrimSpace(text);
  if (t.empty()) return {};
  if (t.size() <= 8) return std::string(t.size(), '*');
  return std::string(t.substr(0, 4)) + std::string(t.size() - 8, '*') + std::string(t.substr(t.size() - 4));
}

}  // namespace tv::app
