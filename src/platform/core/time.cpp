/*
 * Converts between instants and calendar text by plain integer arithmetic. FormatImpl adds the
 * zone offset, splits the sum into days and seconds of the day, and gets the date from
 * CivilFromDays; ParseRFC3339 goes the other way through DaysFromCivil and subtracts the offset.
 * Both day functions count in eras of 400 years, or 146097 days, with years that start in March.
 * Only LocalClockTime depends on the system's time zone.
 */
#include "platform/core/time.h"

#include <cstdio>
#include <ctime>

#include "platform/core/time_system.h"

namespace tv {

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count to the year before, which puts the leap day at the end of the year.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days so that dividing by 365 is exact. On the era's last day,
  // 146096, they leave 145999 and so year 399; without the final term it would be 146000 and year
  // 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Months 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
  // next civil year, hence the step below.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

namespace {

// Rounds down where C++ division rounds towards zero: second -1 must fall on day -1, leaving 86399
// seconds, which is 23:59:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string FormatImpl(int64_t unix, int32_t nanos, int32_t offset, bool fraction) {
  int64_t local = unix + offset;
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[64];
  std::string out;
  if (y >= 0 && y <= 9999) {
    // The common case by hand: timestamps are written by the hundred thousand.
    auto two = [](char* p, unsigned v) {
      p[0] = static_cast<char>('0' + v / 10);
      p[1] = static_cast<char>('0' + v % 10);
    };
    char t[19] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0, 'T', 0, 0, ':', 0, 0, ':', 0, 0};
    two(t, static_cast<unsigned>(y / 100));
    two(t + 2, static_cast<unsigned>(y % 100));
    two(t + 5, m);
    two(t + 8, d);
    two(t + 11, static_cast<unsigned>(secs / 3600));
    two(t + 14, static_cast<unsigned>(secs / 60 % 60));
    two(t + 17, static_cast<unsigned>(secs % 60));
    out.reserve(26);
    // t has no terminating zero, so its length is passed.
    out.assign(t, sizeof t);
  } else {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    out = buf;
  }
  if (fraction && nanos != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09d", nanos);
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  if (offset == 0) {
    out += 'Z';
  } else {
    int o = offset < 0 ? -offset : offset;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset < 0 ? '-' : '+', o / 3600, o / 60 % 60);
    out += buf;
  }
  return out;
}

bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  // The bounds check comes first, so callers may ask beyond the end of the text.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string Time::Format() const { return FormatImpl(unix_seconds, nanos, offset_seconds, true); }
std::string Time::FormatSeconds() const { return FormatImpl(unix_seconds, nanos, offset_seconds, false); }
std::string Time::FormatUTCSeconds() const { return FormatImpl(unix_seconds, nanos, 0, false); }

std::optional<Time> ParseRFC3339(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // The size test precedes the first direct index: 19 characters of date and time plus at least
  // one for the zone.
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec))
    return std::nullopt;
  // Second 60 is refused, so leap seconds do not parse.
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
  size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    ++pos;
    size_t start = pos;
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // The first digit counts 100000000 ns, the ninth 1; scale is 0 after that, so further digits
      // are read but dropped.
      if (scale > 0) nanos += static_cast<int32_t>((s[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  if (pos >= s.size()) return std::nullopt;
  int32_t offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !Digits(s, pos + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // The text holds local time, so an offset east of UTC is subtracted: 1970-01-01T01:00:00+01:00
  // gives 3600 - 3600 = 0.
  int64_t unix = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 +
                 sec - offset;
  return Time{unix, nanos, offset};
}

std::string LocalClockTime(int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // A failed conversion reads the same as midnight.
  if (!sys::LocalTm(t, tm)) return "00:00:00";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace tv
