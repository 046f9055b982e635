#include "db/transaksi.hpp"

#include <algorithm>
#include <chrono>
#include <random>

#include "db/fiber.hpp"

namespace zenvaro::db {

void jeda_sebelum_ulang(int percobaan) {
  thread_local std::minstd_rand acak{std::random_device{}()};
  const int dasar = 2 << std::min(percobaan, 5);  // 4, 8, 16, 32 ms
  std::uniform_int_distribution<int> sebaran(dasar / 2, dasar * 2);
  // A coroutine waits on a timer; its thread goes on serving.
  pause_for(std::chrono::milliseconds(sebaran(acak)));
}

void catat_ulang(std::string_view target, int percobaan) {
  log::debug(target, "Transaksi diulang setelah deadlock (percobaan {} dari {})", percobaan + 1, kPercobaanTransaksi);
}

}  // namespace zenvaro::db
