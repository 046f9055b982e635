// The chart of accounts: an account as read and as answered (flags as numbers), the
// bodies of its add and edit, and what they write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

struct AkunKeuanganRow {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;  // aset, kewajiban, ekuitas, pendapatan, beban
  std::string posisi_normal;  // debet, kredit
  std::optional<std::string> parent_kode;
  std::int8_t is_header = 0;
  std::int8_t apakah_kas_bank = 0;
  std::int8_t apakah_sistem = 0;
  std::optional<std::string> keterangan;
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(AkunKeuanganRow, kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header,
                   apakah_kas_bank, apakah_sistem, keterangan, status_aktif)

// Body of POST /api/keuangan/akun.
struct TambahAkunRequest {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  std::optional<bool> is_header;
  std::optional<bool> apakah_kas_bank;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(TambahAkunRequest, kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header,
                   apakah_kas_bank, keterangan)

// Body of PUT /api/keuangan/akun/:kode_akun.
struct EditAkunRequest {
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  std::optional<bool> is_header;
  std::optional<bool> apakah_kas_bank;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(EditAkunRequest, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, apakah_kas_bank,
                   keterangan)

// The values an add inserts or an edit writes, normalised by the rules.
struct AkunBaru {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  bool is_header = false;
  bool apakah_kas_bank = false;
  std::optional<std::string> keterangan;
};

}  // namespace zenvaro::model
