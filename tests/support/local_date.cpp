/*
 * Formats the current local time with strftime; a result that does not fit in 64 bytes with its
 * terminator comes back empty.
 */
#include "support/local_date.hpp"

#include <ctime>

namespace zenvaro::testing {

std::string local_date(const char* pattern) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, pattern, &tm));
}

}  // namespace zenvaro::testing
