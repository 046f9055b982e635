// The one way a write runs its transaction:
//
//   return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<T> {
//     ... locks, reads, checks, writes on tx ...
//     return value;                     // the runner commits
//   });
//
// It begins, runs the operation on the transaction and commits. When a statement or
// the commit fails with a deadlock (1213; on a Galera cluster also a certification
// conflict), or the transaction met a conflict in any other way (Transaction::bentrok:
// the server ended it under a statement, or a number drawn in it was stored by another
// node), it rolls back and runs the whole operation again from its first read: at
// most kPercobaanTransaksi attempts, with a short random pause between them that
// grows. Such a transaction sends no further statement and never commits, whatever the
// operation makes of the failure. Only the last failure reaches the caller. Everything
// an attempt builds lives inside the operation, and it does nothing outside the
// database that a retry would repeat. An operation may commit by itself (a status that must stay although the
// request is then refused); the runner then leaves the transaction as it is.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

#include "db/database.hpp"
#include "log/log.hpp"

namespace zenvaro::db {

inline constexpr unsigned kKodeDeadlock = 1213;  // ER_LOCK_DEADLOCK
inline constexpr int kPercobaanTransaksi = 5;

enum class Isolasi { RepeatableRead, ReadCommitted };

struct OpsiTransaksi {
  std::string_view target = log::kTargetDb;  // where a retry is logged
  Isolasi isolasi = Isolasi::RepeatableRead;
};

// The database error number a failure carries (0 for failures of our own); the
// service layer's failure type has its own overload, found by argument lookup.
inline unsigned kode_galat(const Error& e) { return e.code; }

// The pause before attempt `percobaan` + 1: random, from a few milliseconds growing to
// some tens.
void jeda_sebelum_ulang(int percobaan);
void catat_ulang(std::string_view target, int percobaan);

template <class F>
auto dalam_transaksi(const Pool& pool, F&& operasi, OpsiTransaksi opsi = {})
    -> std::invoke_result_t<F&, Transaction&> {
  using R = std::invoke_result_t<F&, Transaction&>;
  using E = typename R::error_type;
  for (int percobaan = 1;; ++percobaan) {
    {
      auto tx = opsi.isolasi == Isolasi::ReadCommitted ? pool.begin_read_committed() : pool.begin();
      if (!tx) return R(std::unexpected(E(std::move(tx.error()))));
      R hasil = operasi(*tx);
      if (hasil) {
        if (tx->selesai()) return hasil;
        auto c = tx->commit();
        if (c) return hasil;
        if (c.error().code != kKodeDeadlock || percobaan == kPercobaanTransaksi)
          return R(std::unexpected(E(std::move(c.error()))));
      } else {
        const bool ulang = kode_galat(hasil.error()) == kKodeDeadlock || tx->bentrok();
        if (!ulang || percobaan == kPercobaanTransaksi) return hasil;
      }
    }  // rolled back and handed back before the pause
    catat_ulang(opsi.target, percobaan);
    jeda_sebelum_ulang(percobaan);
  }
}

}  // namespace zenvaro::db
