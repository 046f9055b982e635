// A small blocking HTTP/1.1 client for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zenvaro::testing {

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
  std::string body;
  bool closed = false;  // the server closed the connection after this answer

  // First value of a header, or "" (names compared without case).
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  int count_header(std::string_view name) const;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One keep-alive connection to 127.0.0.1:port.
class HttpConnection {
 public:
  explicit HttpConnection(std::uint16_t port);
  ~HttpConnection();
  HttpConnection(HttpConnection&&) noexcept;

  HttpResponse request(const std::string& method, const std::string& target, const std::string& body = "",
                       const HeaderList& headers = {});
  // Sends raw bytes and reads one answer (`head` for an answer without a body).
  HttpResponse raw(const std::string& bytes, bool head = false);
  void send_raw(const std::string& bytes);
  HttpResponse read_response(bool head = false);
  // As above, but throws when no whole answer has come within `limit`.
  HttpResponse read_response_within(std::chrono::milliseconds limit, bool head = false);
  // Reads (and drops) what comes until the server closes the connection; false when it
  // is still open after `limit`.
  bool closed_within(std::chrono::milliseconds limit);
  bool is_open() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new connection per call.
HttpResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::string& body = "", const HeaderList& headers = {});
// JSON body with content-type application/json.
HttpResponse http_json(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::string& body, const HeaderList& headers = {});

}  // namespace zenvaro::testing
