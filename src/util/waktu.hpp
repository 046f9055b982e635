// The process's local clock.
#pragma once

#include <ctime>
#include <string>

namespace zenvaro::waktu {

// Now in the local time zone, formatted with strftime: tanggal_lokal("%Y-%m-01").
std::string tanggal_lokal(const char* pola);

// One reading of the wall clock, to the nanosecond.
std::timespec sekarang();
// The reading in the local time zone, formatted with strftime.
std::string format_lokal(const std::timespec& t, const char* pola);
// The RFC 3339 text of the reading in the local time zone: 2025-03-07T09:15:02.123456700+07:00.
// The fraction has 0, 3, 6 or 9 digits (as many as the nanoseconds need), and the offset
// always its sign and both parts (+00:00 for UTC).
std::string rfc3339_lokal(const std::timespec& t);

}  // namespace zenvaro::waktu
