// Journal posting: the one way an operation writes its entry, and the removal of one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/jurnal.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// Posts one entry on the caller's transaction and returns its JR- number. Every line is
// rounded to cents first (what is stored is what is checked); refused, before any
// statement, when |total debit - total credit| > 0.05. A line is stored only when its
// debit or credit is above 0. Never commits, rolls back or logs: on any failure the
// caller abandons its transaction. Call it as the last step before commit (its number
// lock comes last).
Hasil<std::string> posting_jurnal(db::Transaction& tx, model::JurnalBaru jurnal);

// Removes a posted entry on the caller's transaction: its lines one by one by their
// primary key (read first, so no range of the entry's index is locked where other
// postings insert their lines), then its header. The caller holds the lock that
// serialises writers of the entry's evidence number.
Hasil<void> hapus_jurnal(db::Transaction& tx, std::string_view nomor_jurnal);

// The refusal text of an unbalanced entry (its lines taken as they are), or nothing
// when it balances.
std::optional<std::string> cek_keseimbangan(const model::JurnalBaru& jurnal);

}  // namespace zenvaro::service
