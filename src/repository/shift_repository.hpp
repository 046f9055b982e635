// SQL of cashier sessions: the open session of a terminal, the opening and its attaching
// of earlier takings, the running summary, the last handover, the close and the report.
//
// At most one session per terminal is open: the generated column terminal_buka holds the
// terminal while the session is "buka" (NULL once closed) under a unique key, so a look-up
// by that key finds an open session or nothing, and its lock is the terminal's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/sesi_kasir.hpp"
#include "model/setoran_kasir.hpp"

namespace zenvaro::repository {

// The newest open session of the terminal (untrimmed id), if any; a plain read.
db::Result<std::optional<std::int64_t>> cari_sesi_kasir_aktif(db::Executor sql, std::string_view id_terminal);

// The terminal's open session, read on the open-terminal key with a shared lock: a close
// of it waits until the caller's transaction ends, and a session closing meanwhile is
// not found.
db::Result<std::optional<std::int64_t>> kunci_sesi_terminal_bersama(db::Transaction& tx, std::string_view id_terminal);
// The same with a lock for update, for the close.
db::Result<std::optional<std::int64_t>> kunci_sesi_terminal_untuk_ditutup(db::Transaction& tx,
                                                                         std::string_view id_terminal);
// The session's row read with a shared lock; whether it is "buka" (false when no row has
// the id).
db::Result<bool> kunci_sesi_bersama(db::Transaction& tx, std::int64_t id_sesi);

// The session's state and its deposit's, locked for update: verifications of one
// session, and its close, run one after the other.
db::Result<std::optional<model::StatusSetoranSesi>> kunci_status_setoran(db::Transaction& tx, std::int64_t id_sesi);

// Stores a new open session; its id. A second open session of the terminal is refused by
// the unique key (code 1062).
db::Result<std::int64_t> simpan_sesi_kasir(db::Executor sql, std::string_view id_pengguna, std::string_view id_terminal,
                                           double saldo_awal, const std::optional<std::string>& catatan_operan);

// The numbers of the user's sales and returns of today (CURDATE()) that have no session;
// plain reads.
db::Result<std::vector<std::string>> penjualan_tanpa_sesi_hari_ini(db::Transaction& tx, std::string_view id_pengguna);
db::Result<std::vector<std::string>> retur_tanpa_sesi_hari_ini(db::Transaction& tx, std::string_view id_pengguna);
// Gives one sale or return the session, by its number, while it has none.
db::Result<void> tautkan_penjualan_ke_sesi(db::Transaction& tx, std::string_view nomor_nota, std::int64_t id_sesi);
db::Result<void> tautkan_retur_ke_sesi(db::Transaction& tx, std::string_view nomor_retur_jual, std::int64_t id_sesi);

// The session with its takings and the cash its returns paid out of the drawer summed
// (every method but "transfer", "potong_nota" and "potong_piutang", compared exactly as the
// return's entry does: their refunds, total and rounding share); its expected cash is left
// 0 for the service to compute. None when no row has the id.
db::Result<std::optional<model::RingkasanShiftAktif>> ambil_ringkasan_shift_aktif(db::Executor sql,
                                                                                  std::int64_t id_sesi);

// The terminal's most recently closed session (waktu_tutup, then id_sesi, descending).
db::Result<std::optional<model::ShiftTerakhirDitutupRow>> ambil_shift_terakhir_ditutup(db::Executor sql,
                                                                                      std::string_view id_terminal);

// This year's opening balance of the account mapped to the cash drawer, and of 111010.
db::Result<std::optional<double>> saldo_awal_kas_laci_terpetakan(db::Executor sql);
db::Result<std::optional<double>> saldo_awal_kas_laci_bawaan(db::Executor sql);

// Closes the session while it is still open; false when it was not.
db::Result<bool> simpan_tutup_shift(db::Transaction& tx, std::int64_t id_sesi, const model::TutupShiftBaru& t);

// Closed sessions whose deposit waits for verification, the most recently closed first.
db::Result<std::vector<model::SetoranKasirPendingRow>> daftar_setoran_kasir_pending(db::Executor sql);
// Marks the deposit received by the user, now (the database's clock), with the note.
db::Result<void> simpan_verifikasi_setoran(db::Transaction& tx, const model::VerifikasiSetoranBaru& v);

// The closing report of the session, open or closed; none when no row has the id.
db::Result<std::optional<model::ZReportResponse>> ambil_data_z_report(db::Executor sql, std::int64_t id_sesi);

}  // namespace zenvaro::repository
