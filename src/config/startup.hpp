// Process start-up: configuration, log, database, route table, listener.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace zenvaro::config {

// Worker threads of the runtime from WORKER_THREADS (read before .env): a positive
// whole number, or one per processor when absent. An error text for any other value.
std::expected<std::size_t, std::string> jumlah_worker(const char* value);

// Opens the pool with up to five attempts two seconds apart; the fifth failure ends
// the process.
db::Pool buka_pool_database(const std::string& url);

// The start-up sequence, then serving. Returns only when serving ends.
int jalankan_server(std::size_t workers);

}  // namespace zenvaro::config
