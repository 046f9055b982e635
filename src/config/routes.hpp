// The route table of the whole system.
#pragma once

#include "http/router.hpp"

namespace zenvaro::config {

// Every route with its handler; the stored uploads under /uploads.
http::Router bangun_rute();

// GET /health: a fixed text that touches neither the database nor the log.
http::Response health_handler();

}  // namespace zenvaro::config
