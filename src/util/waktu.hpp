// The process's local clock.
#pragma once

#include <string>

namespace zenvaro::waktu {

// Now in the local time zone, formatted with strftime: tanggal_lokal("%Y-%m-01").
std::string tanggal_lokal(const char* pola);

}  // namespace zenvaro::waktu
