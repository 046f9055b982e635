/*
 * Serves the pharmacy profile, the chart of accounts, the journal, the ledger and the opening
 * balances on top of the finance service. Reads use the default failure map with a prefix for
 * database failures; writes answer 400 for every failure. Where the success text depends on what
 * happened, the service supplies it and the handler only forwards it.
 */
#include "presentation/keuangan_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/keuangan_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response ambil_profil_handler(db::Pool pool) {
  auto profil = service::muat_profil_apotek(pool);
  if (!profil) return gagal(profil.error(), {.awalan = "Gagal memuat profil apotek: "});
  return berhasil_data(*profil);
}

http::Response daftar_akun_handler(db::Pool pool) {
  auto rows = service::daftar_akun(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat akun: "});
  return berhasil_data(*rows);
}

http::Response tambah_akun_handler(db::Pool pool, http::Json<model::TambahAkunRequest> body,
                                   Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::tambah_akun(pool, body.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Akun keuangan baru berhasil ditambahkan");
}

http::Response edit_akun_handler(db::Pool pool, http::Path<std::string> kode_akun,
                                 http::Json<model::EditAkunRequest> body, Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::edit_akun(pool, kode_akun.value, body.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  // The service returns the success text itself, so a change of wording for an edit or a removal
  // belongs there and not here.
  return http::berhasil(*r);
}

http::Response hapus_akun_handler(db::Pool pool, http::Path<std::string> kode_akun, Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::hapus_akun(pool, kode_akun.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil(*r);
}

http::Response daftar_jurnal_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>) {
  auto rows = service::daftar_jurnal(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat jurnal umum: "});
  return berhasil_data(*rows);
}

http::Response buku_besar_handler(db::Pool pool, http::Query<model::BukuBesarQuery> query,
                                  Sesi<model::peran::kHanyaPemilik>) {
  auto rows = service::buku_besar(pool, query.value);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat buku besar: "});
  return berhasil_data(*rows);
}

http::Response daftar_saldo_awal_handler(db::Pool pool, http::Query<model::TahunQuery> query,
                                         Sesi<model::peran::kHanyaPemilik>) {
  // A request without `tahun` gets the fixed year 2026, not the current one; `?tahun=2025` is used
  // as given.
  const std::int32_t tahun = query.value.tahun.value_or(2026);
  auto rows = service::daftar_saldo_awal(pool, tahun);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat saldo awal: "});
  // Built apart from `berhasil_data` because the answer also carries the year used, which tells a
  // client that sent none which balances it is looking at.
  return http::json(Status::ok, model::SaldoAwalResponse{std::move(*rows), true, tahun});
}

http::Response simpan_saldo_awal_handler(db::Pool pool, http::Json<model::SimpanSaldoAwalRequest> body,
                                         Sesi<model::peran::kHanyaPemilik> sesi) {
  // Here the user's `sub` comes before the body, unlike the cash and stock-taking services, which
  // take it last.
  auto r = service::simpan_saldo_awal(pool, sesi->sub, body.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  // The year is read from the body after the service call, so the body must stay intact until
  // here. For 2025 the text begins "Saldo awal neraca tahun 2025".
  return http::berhasil("Saldo awal neraca tahun " + std::to_string(body.value.tahun) +
                        " berhasil disimpan dan jurnal pembuka telah terposting");
}

}  // namespace zenvaro::presentation
