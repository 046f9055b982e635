// HTTP/1.1 server: one I/O thread per worker, keep-alive connections, the route
// table behind the body limit, request tracing and CORS, and the static folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/blocking_pool.hpp"
#include "http/router.hpp"

namespace boost::asio {
class io_context;
}

namespace zenvaro::http {

struct ServerConfig {
  std::size_t io_threads = 1;
  std::filesystem::path uploads_dir = "uploads";
  std::optional<std::filesystem::path> frontend;  // the front-end folder, if any

  // Deadlines; past one the connection is closed without an answer.
  // The request head must be whole this long after its first byte (a new connection's
  // first head: after the connection opened).
  std::chrono::milliseconds head_timeout = std::chrono::seconds(30);
  // A request body that brings no byte for this long.
  std::chrono::milliseconds body_timeout = std::chrono::seconds(30);
  // An answer that the peer takes no byte of for this long.
  std::chrono::milliseconds send_timeout = std::chrono::seconds(30);
  // A keep-alive connection without a next request.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(75);
  // Open connections at most; a connection past it is closed at once. 0: the process's
  // file limit less a quarter (at least 256 kept back), and no more than 16384.
  std::size_t max_connections = 0;

  // Threads of the blocking lane (files, and what coroutines hand off): as many as the
  // database pool has connections, so that a handler there never waits for one.
  std::size_t handler_threads = db::PoolOptions{}.max_connections;
  // The hashing lane: its threads (0: half the processors, at least one) and how many
  // of its requests may wait at most; beyond that a request is answered 503 at once.
  std::size_t hash_threads = 0;
  std::size_t hash_queue_limit = 2048;
};

// `blocking` serves files and the handlers that read their body as they go; the
// other lanes have threads of their own.
class Server {
 public:
  Server(Router router, AppState state, BlockingPool& blocking, ServerConfig config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listener; the error text names the kind, code and message.
  std::expected<void, std::string> bind(const std::string& address, std::uint16_t port);
  std::uint16_t port() const;

  // Serves on the I/O threads; `run` blocks until `stop`.
  void run();
  void start();  // on background threads
  void stop();

  // The first I/O context, for timers of the application.
  boost::asio::io_context& context();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenvaro::http
