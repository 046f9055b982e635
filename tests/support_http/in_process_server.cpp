#include "support_http/in_process_server.hpp"

#include <stdexcept>

namespace zenvaro::testing {

InProcessServer::InProcessServer(http::Router router, db::Pool pool, http::ServerConfig config)
    : blocking_(std::make_unique<http::BlockingPool>()) {
  if (config.io_threads == 0) config.io_threads = 2;
  server_ = std::make_unique<http::Server>(std::move(router), http::AppState{std::move(pool)}, *blocking_, config);
  if (auto r = server_->bind("127.0.0.1", 0); !r) throw std::runtime_error("bind failed: " + r.error());
  port_ = server_->port();
  server_->start();
}

InProcessServer::~InProcessServer() { server_.reset(); }

}  // namespace zenvaro::testing
