#include "util/waktu.hpp"

#include <ctime>

namespace zenvaro::waktu {

std::string tanggal_lokal(const char* pola) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  const auto n = std::strftime(buf, sizeof buf, pola, &tm);
  return std::string(buf, n);
}

}  // namespace zenvaro::waktu
