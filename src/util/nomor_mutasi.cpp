/*
 * Joins prefix, local second and random digits, so numbers drawn within one second still differ in
 * practice.
 */
#include "util/nomor_mutasi.hpp"

#include "util/crypto.hpp"
#include "util/waktu.hpp"

#include <cctype>

namespace zenvaro {

std::expected<std::string, std::string> nomor_mutasi(std::string_view awalan) {
  auto uuid = crypto::uuid_v4();
  if (!uuid) return std::unexpected(std::move(uuid.error()));
  std::string out(awalan);
  out += waktu::tanggal_lokal("%Y%m%d%H%M%S");
  out += '-';
  // Six characters stay inside the UUID's first group, before any hyphen.
  for (char c : uuid->substr(0, 6)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zenvaro
