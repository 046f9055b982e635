// The date of this process's local clock, for the numbers and dates a test expects.
#pragma once

#include <string>

namespace zenvaro::testing {

// strftime(pattern) of the local time now: local_date("%Y%m%d") -> "20261227".
std::string local_date(const char* pattern);

}  // namespace zenvaro::testing
