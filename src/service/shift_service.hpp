// Cashier shifts: opening a session, its running summary and the recommended float, the
// close with its difference entry, and the closing report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "db/database.hpp"
#include "model/sesi_kasir.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// Opens a session on the terminal and gives it the user's sales and returns of today
// that have none; the new id_sesi. Refused while the terminal has an open session.
Hasil<std::int64_t> buka_shift(const db::Pool& pool, const std::string& id_pengguna, const std::string& id_terminal,
                               double saldo_awal, const std::optional<std::string>& catatan_operan);

// The session a sale or a return is charged to, read in its transaction in the place of
// a counterpart row: one that the request names, stored as sent; otherwise the default
// terminal's open session, found on its open key, or none. Either is held with a shared
// lock, so a close of it waits for the caller and then counts what it wrote.
Hasil<std::optional<std::int64_t>> sesi_untuk_transaksi(db::Transaction& tx, std::optional<std::int64_t> id_sesi);

// The default terminal's open session with its running figures, or what the opening
// form needs: the recommended float and the last handover.
Hasil<std::variant<model::ShiftAktifAda, model::ShiftAktifTidakAda>> ambil_shift_aktif(const db::Pool& pool);

// The float recommended for the terminal's next opening: the last closed session's
// handover, else this year's opening balance of the drawer account (mapped, then
// 111010), each only when above 0; else 0.
Hasil<double> rekomendasi_modal_awal(const db::Pool& pool, std::string_view id_terminal);

// The label of an allocation choice; none for an empty one.
std::optional<std::string> label_alokasi(const std::optional<std::string>& pilihan_alokasi);
// The closing note from the allocation's label and the note; empty for none.
std::string catatan_tutup_shift(const std::optional<std::string>& pilihan_alokasi,
                                const std::optional<std::string>& catatan);

// Closes the terminal's open session with the counted cash, journals a difference
// above 0.01 either way, and answers with the session's closing report.
Hasil<model::ZReportResponse> tutup_shift(const db::Pool& pool, const std::string& id_pengguna,
                                          const model::TutupShiftRequest& req);

// The closing report of a session, open or closed.
Hasil<model::ZReportResponse> ambil_z_report(const db::Pool& pool, std::int64_t id_sesi);

}  // namespace zenvaro::service
