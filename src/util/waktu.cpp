/*
 * Reads the wall clock and writes readings as local text. Formatting one reading twice names the
 * same instant, while tanggal_lokal takes a new one per call.
 */
#include "util/waktu.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace zenvaro::waktu {

std::string tanggal_lokal(const char* pola) { return format_lokal(sekarang(), pola); }

std::timespec sekarang() {
  std::timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

std::string format_lokal(const std::timespec& t, const char* pola) {
  std::tm tm{};
  localtime_r(&t.tv_sec, &tm);
  char buf[64];
  // strftime returns 0 when the text and its NUL exceed the buffer, which yields an empty string.
  const auto n = std::strftime(buf, sizeof buf, pola, &tm);
  return std::string(buf, n);
}

std::string rfc3339_lokal(const std::timespec& t) {
  std::tm tm{};
  localtime_r(&t.tv_sec, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  const long ns = t.tv_nsec;
  if (ns == 0) {
  } else if (ns % 1'000'000 == 0) {
    out += fmt::format(".{:03}", ns / 1'000'000);
  } else if (ns % 1'000 == 0) {
    out += fmt::format(".{:06}", ns / 1'000);
  } else {
    out += fmt::format(".{:09}", ns);
  }
  const long off = tm.tm_gmtoff;
  const long a = std::labs(off);
  // The sign is written separately, so -12600 seconds gives -03:30.
  out += fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  return out;
}

}  // namespace zenvaro::waktu
