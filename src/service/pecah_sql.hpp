// The restore's statement splitter: an SQL script cut into single statements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zenvaro::service {

// The statements of `sql` in order, each without its ";", trimmed of Unicode white
// space and never empty. Quotes, backticks and comments ("#", "--" even without a blank
// after it, "/* */") are honoured; the body of a versioned comment "/*!40101 ... */" is
// kept as statement text. A byte-order mark is not white space: it stays.
std::vector<std::string> pecah_pernyataan_sql(std::string_view sql);

// True for a statement the restore passes over: one whose upper case, once trimmed,
// begins with "LOCK TABLES" or "UNLOCK TABLES" (one blank between the words).
bool dilewati_saat_restore(std::string_view pernyataan);

}  // namespace zenvaro::service
