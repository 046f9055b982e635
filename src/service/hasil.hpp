// The one failure type of services: what kind of failure, and the message text.
//
//   Hasil<void> tambah(const db::Pool& pool, const model::TambahRequest& req) {
//     if (text::is_blank(req.nama)) return ditolak("Nama tidak boleh kosong");
//     return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<void> {
//       ZV_TRY_VOID(repository::tambah(tx, req));   // a db::Error converts, keeping its text
//       return {};
//     });
//   }
//
// The kind names the cause; the handler picks the status from it (presentation/jawaban.hpp).
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "db/database.hpp"
#include "db/transaksi.hpp"
#include "util/try.hpp"

namespace zenvaro::service {

enum class JenisKesalahan {
  Ditolak,         // a rule refused the request
  TidakDitemukan,  // what the request names does not exist
  Terlarang,       // the caller may not do this
  Database,        // the database failed; the text is the client's
  Internal,        // the system itself failed: random source, files, clock
};

struct Kesalahan {
  JenisKesalahan jenis = JenisKesalahan::Ditolak;
  std::string pesan;
  unsigned kode_db = 0;  // the database's error number, for a database failure

  Kesalahan() = default;
  Kesalahan(JenisKesalahan j, std::string p) : jenis(j), pesan(std::move(p)) {}
  Kesalahan(db::Error e) : jenis(JenisKesalahan::Database), pesan(std::move(e.message)), kode_db(e.code) {}
};

// What the transaction runner reads to tell a deadlock (db/transaksi.hpp).
inline unsigned kode_galat(const Kesalahan& k) { return k.kode_db; }

template <class T>
using Hasil = std::expected<T, Kesalahan>;

inline std::unexpected<Kesalahan> ditolak(std::string pesan) {
  return std::unexpected(Kesalahan(JenisKesalahan::Ditolak, std::move(pesan)));
}
inline std::unexpected<Kesalahan> tidak_ditemukan(std::string pesan) {
  return std::unexpected(Kesalahan(JenisKesalahan::TidakDitemukan, std::move(pesan)));
}
inline std::unexpected<Kesalahan> terlarang(std::string pesan) {
  return std::unexpected(Kesalahan(JenisKesalahan::Terlarang, std::move(pesan)));
}
// A database failure whose text is ours (a write that matched nothing, say).
inline std::unexpected<Kesalahan> gagal_database(std::string pesan) {
  return std::unexpected(Kesalahan(JenisKesalahan::Database, std::move(pesan)));
}
inline std::unexpected<Kesalahan> gagal_internal(std::string pesan) {
  return std::unexpected(Kesalahan(JenisKesalahan::Internal, std::move(pesan)));
}

}  // namespace zenvaro::service
