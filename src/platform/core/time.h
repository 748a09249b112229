// An instant with the zone offset it was written in. The default value is
// the zero time, 0001-01-01T00:00:00Z, which stands for "missing".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

struct Time {
  static constexpr int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z

  int64_t unix_seconds = kZeroUnix;  // seconds since 1970-01-01T00:00:00Z
  int32_t nanos = 0;                 // 0..999999999
  int32_t offset_seconds = 0;        // zone offset east of UTC

  bool IsZero() const { return unix_seconds == kZeroUnix && nanos == 0; }
  bool operator==(const Time& o) const = default;

  static Time FromUnix(int64_t secs, int32_t nanos = 0, int32_t offset = 0) { return {secs, nanos, offset}; }

  // RFC 3339 with the fraction only when non-zero (trailing zeros removed),
  // in the time's own offset ("Z" for UTC).
  std::string Format() const;
  // RFC 3339 to whole seconds, no fraction.
  std::string FormatSeconds() const;
  // The same instant in UTC, written with "Z" and no fraction.
  std::string FormatUTCSeconds() const;
};

// Parses RFC 3339 ("2024-03-01T10:00:00.5+02:00", "...Z").
std::optional<Time> ParseRFC3339(std::string_view s);

// The wall-clock time of day, HH:MM:SS, of an instant in the local zone.
std::string LocalClockTime(int64_t unix_seconds);

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d);

}  // namespace tv
