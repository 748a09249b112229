// Number literals: the grammar, correctly rounded parsing, and the shortest
// form of a double that reads back exactly.
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/json/internal.h"
#include "platform/json/records.h"
#include "platform/json/writer.h"

namespace tv::json {

using namespace internal;

namespace {
// For a literal out of double range: does its magnitude lie above 1 (overflow)
// rather than below (underflow)?
bool MagnitudeAboveOne(std::string_view s) {
  size_t i = s.empty() || s[0] != '-' ? 0 : 1;
  int64_t mag = 0;  // value = 0.d1d2... x 10^(mag + exponent)
  bool found = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (found) ++mag;
    else if (s[i] != '0') found = true, mag = 1;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      if (found) continue;
      --mag;
      if (s[i] != '0') found = true, ++mag;
    }
  }
  if (!found) return false;
  int64_t exp = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size() && IsDigit(s[i]); ++i)
      if (exp < 1000000000) exp = exp * 10 + (s[i] - '0');
  }
  return mag + (neg ? -exp : exp) > 0;
}
}  // namespace

bool ParseDouble(std::string_view text, double& out) {
  out = 0;
  if (!IsNumberLiteral(text)) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  if (res.ec == std::errc()) return true;
  bool neg = text[0] == '-';
  if (MagnitudeAboveOne(text)) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return false;
  }
  out = neg ? -0.0 : 0.0;
  return true;
}

bool AppendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return true;
  }
  // The shortest digits that read back exactly come from the scientific form;
  // the fixed form of to_chars would print every digit of large integers
  // (999999999999999868928 rather than 999999999999999900000).
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  double a = std::fabs(d);
  if (a < 1e-6 || a >= 1e21) {
    // Exponent without leading zeros: 1e-07 -> 1e-7, 1e+21 stays.
    out.append(mant);
    out += exp < 0 ? "e-" : "e+";
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp);
    out.append(eb, er.ptr - eb);
    return true;
  }
  char digits[24];
  size_t n = 0;
  for (char c : mant)
    if (c != '.') digits[n++] = c;
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out.append(digits, n);
  } else if (static_cast<size_t>(exp) + 1 >= n) {
    out.append(digits, n);
    out.append(static_cast<size_t>(exp) + 1 - n, '0');
  } else {
    out.append(digits, static_cast<size_t>(exp) + 1);
    out += '.';
    out.append(digits + exp + 1, n - static_cast<size_t>(exp) - 1);
  }
  return true;
}

bool ParseInt64(std::string_view text, int64_t& out) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

bool ParseUint64(std::string_view text, uint64_t& out) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

}  // namespace tv::json
