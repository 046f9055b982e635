// Serves a route table in this process on 127.0.0.1 and a free port.
#pragma once

#include <cstdint>
#include <memory>

#include "http/blocking_pool.hpp"
#include "http/router.hpp"
#include "http/server.hpp"

namespace zenvaro::testing {

class InProcessServer {
 public:
  explicit InProcessServer(http::Router router, db::Pool pool = {}, http::ServerConfig config = {});
  ~InProcessServer();

  std::uint16_t port() const { return port_; }

 private:
  std::unique_ptr<http::BlockingPool> blocking_;
  std::unique_ptr<http::Server> server_;
  std::uint16_t port_ = 0;
};

}  // namespace zenvaro::testing
