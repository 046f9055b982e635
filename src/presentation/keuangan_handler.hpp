// Finance routes.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/akun_keuangan.hpp"
#include "model/jurnal.hpp"
#include "model/peran.hpp"
#include "model/saldo_awal.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/keuangan/profil (open)
http::Response ambil_profil_handler(db::Pool pool);

// Chart of accounts: GET /api/keuangan/akun (open); POST, PUT and DELETE (owner).
http::Response daftar_akun_handler(db::Pool pool);
// Any failure answers 400, database failures included; success returns a fixed text and not the
// new account.
http::Response tambah_akun_handler(db::Pool pool, http::Json<model::TambahAkunRequest> body,
                                   Sesi<model::peran::kHanyaPemilik>);
// The path says which account is edited and the body carries the new values. The success text
// comes from the service.
http::Response edit_akun_handler(db::Pool pool, http::Path<std::string> kode_akun,
                                 http::Json<model::EditAkunRequest> body, Sesi<model::peran::kHanyaPemilik>);
// As with an edit, the service words the success text, so clients should show it and not assume
// one.
http::Response hapus_akun_handler(db::Pool pool, http::Path<std::string> kode_akun, Sesi<model::peran::kHanyaPemilik>);

// Journal list and ledger (owner).
http::Response daftar_jurnal_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>);
// The query goes to the service whole; no default is filled in here, unlike the year of the
// opening balances.
http::Response buku_besar_handler(db::Pool pool, http::Query<model::BukuBesarQuery> query,
                                  Sesi<model::peran::kHanyaPemilik>);

// Opening balances (owner).
http::Response daftar_saldo_awal_handler(db::Pool pool, http::Query<model::TahunQuery> query,
                                         Sesi<model::peran::kHanyaPemilik>);
// The session is named because its `sub` is passed to the service; the other owner routes here use
// it only as a role requirement.
http::Response simpan_saldo_awal_handler(db::Pool pool, http::Json<model::SimpanSaldoAwalRequest> body,
                                         Sesi<model::peran::kHanyaPemilik> sesi);

}  // namespace zenvaro::presentation
