// Opening balances of a book year: the listing, the save's body and its account reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// Query of GET /api/keuangan/saldo-awal; the year 2026 when absent.
struct TahunQuery {
  std::optional<std::int32_t> tahun;
};
ZV_DESCRIBE_STRUCT(TahunQuery, tahun)

// An active, non-header balance-sheet account with its balance of the year.
struct SaldoAwalAkunRow {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  db::Angka saldo_awal;
};
ZV_DESCRIBE_STRUCT(SaldoAwalAkunRow, kode_akun, nama_akun, kategori_akun, posisi_normal, saldo_awal)

struct SaldoAwalResponse {
  std::vector<SaldoAwalAkunRow> data;
  bool success = true;
  std::int32_t tahun = 0;
};
ZV_DESCRIBE_STRUCT(SaldoAwalResponse, data, success, tahun)

struct ItemSaldoAwalReq {
  std::string kode_akun;
  double saldo = 0;
};
ZV_DESCRIBE_STRUCT(ItemSaldoAwalReq, kode_akun, saldo)

// Body of POST /api/keuangan/saldo-awal.
struct SimpanSaldoAwalRequest {
  std::int32_t tahun = 0;
  std::vector<ItemSaldoAwalReq> items;
};
ZV_DESCRIBE_STRUCT(SimpanSaldoAwalRequest, tahun, items)

// The account an item names, as the save reads it: its code as stored, its side, and
// whether the listing holds it (an active, non-header balance-sheet account).
struct AkunSaldoAwal {
  std::string kode_akun;
  std::string posisi_normal;
  bool terdaftar = false;
};
ZV_DESCRIBE_STRUCT(AkunSaldoAwal, kode_akun, posisi_normal, terdaftar)

}  // namespace zenvaro::model
