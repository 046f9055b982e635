// Role names and the role lists that routes pass to the role gate.
#pragma once

#include <array>
#include <string_view>

namespace zenvaro::model::peran {

inline constexpr std::string_view kPemilik = "pemilik";
inline constexpr std::string_view kApoteker = "apoteker";
inline constexpr std::string_view kGudang = "gudang";
inline constexpr std::string_view kKasir = "kasir";
inline constexpr std::string_view kAdmin = "admin";
inline constexpr std::string_view kKeuangan = "keuangan";
inline constexpr std::string_view kAsistenApoteker = "asisten_apoteker";

// No role list: the session guard alone.
inline constexpr std::array<std::string_view, 0> kSemua{};

// Chart of accounts, payment methods, cash, expenses, reports, receivables, opening
// balances, access-rights update, database backups and restores.
inline constexpr std::array<std::string_view, 1> kHanyaPemilik{kPemilik};
// Drug update and (de)activation, unit deletion, batch status, purchase orders,
// payable payments, access-rights list, dashboard charts.
inline constexpr std::array<std::string_view, 2> kPemilikApoteker{kPemilik, kApoteker};
// Drug creation, units, stock-taking, quarantine list, goods receipts, payables.
inline constexpr std::array<std::string_view, 3> kPemilikApotekerGudang{kPemilik, kApoteker, kGudang};
// Purchase order list and detail.
inline constexpr std::array<std::string_view, 4> kPemilikApotekerGudangKasir{kPemilik, kApoteker, kGudang, kKasir};
// Cashiers' deposits awaiting verification and their verification.
inline constexpr std::array<std::string_view, 3> kPemilikAdminKeuangan{kPemilik, kAdmin, kKeuangan};
// Drug master import preview and execution.
inline constexpr std::array<std::string_view, 4> kImport{kAdmin, kApoteker, kAsistenApoteker, kPemilik};

// Roles that user management gives to new users.
inline constexpr std::array<std::string_view, 4> kPeranPengguna{kPemilik, kApoteker, kKasir, kGudang};

}  // namespace zenvaro::model::peran
