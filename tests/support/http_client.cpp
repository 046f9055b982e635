/*
 * Talks HTTP/1.1 to a server on the loopback address through Boost.Beast, keeping the Boost types
 * out of the header behind Impl. A request is built as plain text and written whole; the answer is
 * parsed off the socket and copied into an HttpResponse. Socket and read buffer live as long as
 * the connection, so answers must be read in the order their requests were sent. The two timed
 * methods drive the io_context themselves and do not return while a handler that refers to their
 * locals is pending.
 */
#include "http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <functional>
#include <stdexcept>

namespace zenvaro::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// Only the name asked for is lowered here, as to_response has already lowered the stored ones; an
// HttpResponse filled by hand must do the same.
std::string HttpResponse::header(std::string_view name) const {
  auto n = lower(name);
  for (const auto& [k, v] : headers)
    if (k == n) return v;
  return "";
}

bool HttpResponse::has_header(std::string_view name) const { return count_header(name) > 0; }

int HttpResponse::count_header(std::string_view name) const {
  auto n = lower(name);
  int c = 0;
  for (const auto& [k, v] : headers)
    if (k == n) ++c;
  return c;
}

struct HttpConnection::Impl {
  // Declared before sock, which is built from it and has to be destroyed first.
  asio::io_context io;
  tcp::socket sock{io};
  // Keeps bytes that arrived beyond the answer just parsed, such as the start of a pipelined one,
  // for the next read.
  beast::flat_buffer buf;
};

HttpConnection::HttpConnection(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  impl_->sock.set_option(tcp::no_delay(true));
}
HttpConnection::~HttpConnection() = default;
// The source is left with a null impl_ and may only be destroyed.
HttpConnection::HttpConnection(HttpConnection&&) noexcept = default;

bool HttpConnection::is_open() const { return impl_->sock.is_open(); }

void HttpConnection::send_raw(const std::string& bytes) { asio::write(impl_->sock, asio::buffer(bytes)); }

namespace {

HttpResponse to_response(bhttp::response_parser<bhttp::string_body>& p) {
  HttpResponse r;
  auto& msg = p.get();
  r.status = static_cast<int>(msg.result_int());
  // A repeated header stays as separate entries, which is what count_header relies on.
  for (const auto& f : msg) r.headers.emplace_back(lower(f.name_string()), std::string(f.value()));
  r.body = std::move(msg.body());
  // Worked out from the version and the Connection header, not from the socket: an HTTP/1.1 answer
  // with "Connection: close" gives true.
  r.closed = !msg.keep_alive();
  return r;
}

}  // namespace

HttpResponse HttpConnection::read_response(bool head) {
  bhttp::response_parser<bhttp::string_body> p;
  // Beast's default limit would otherwise turn a large body into a read error.
  p.body_limit(boost::none);
  // An answer to HEAD may announce a Content-Length that no body follows; without skip the read
  // would wait for those bytes.
  p.skip(head);
  boost::system::error_code ec;
  bhttp::read(impl_->sock, impl_->buf, p, ec);
  if (ec) throw std::runtime_error("reading the answer failed: " + ec.message());
  return to_response(p);
}

HttpResponse HttpConnection::read_response_within(std::chrono::milliseconds limit, bool head) {
  bhttp::response_parser<bhttp::string_body> p;
  p.body_limit(boost::none);
  p.skip(head);
  bool done = false;
  boost::system::error_code ec;
  bhttp::async_read(impl_->sock, impl_->buf, p, [&](boost::system::error_code e, std::size_t) {
    ec = e;
    done = true;
  });
  // A run that finished its work leaves the io_context stopped, and run_for would then return at
  // once.
  impl_->io.restart();
  impl_->io.run_for(limit);
  if (!done) {
    // The handler refers to p, ec and done, so it has to be finished before the throw ends their
    // lives: cancel aborts the read and the second run delivers that.
    impl_->sock.cancel();
    impl_->io.restart();
    impl_->io.run();
    throw std::runtime_error("no answer within " + std::to_string(limit.count()) + " ms");
  }
  if (ec) throw std::runtime_error("reading the answer failed: " + ec.message());
  return to_response(p);
}

bool HttpConnection::closed_within(std::chrono::milliseconds limit) {
  auto& io = impl_->io;
  auto& sock = impl_->sock;
  // Leftovers of earlier answers say nothing about a close, so they are dropped too.
  impl_->buf.consume(impl_->buf.size());
  bool closed = false;
  bool waiting = true;
  std::array<char, 4096> scratch{};
  // A std::function because the handler passes itself to the next read, which a plain lambda
  // cannot do. An end of file or a reset counts as closed; the abort caused by the cancel below
  // does not.
  std::function<void(boost::system::error_code, std::size_t)> on_read = [&](boost::system::error_code e, std::size_t) {
    if (e) {
      closed = e != asio::error::operation_aborted;
      waiting = false;
      return;
    }
    sock.async_read_some(asio::buffer(scratch), on_read);
  };
  sock.async_read_some(asio::buffer(scratch), on_read);
  io.restart();
  io.run_for(limit);
  if (waiting) {
    sock.cancel();
    io.restart();
    io.run();
  }
  return closed;
}

HttpResponse HttpConnection::raw(const std::string& bytes, bool head) {
  send_raw(bytes);
  return read_response(head);
}

HttpResponse HttpConnection::request(const std::string& method, const std::string& target, const std::string& body,
                                     const HeaderList& headers) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  bool has_length = false;
  for (const auto& [k, v] : headers) {
    req += k + ": " + v + "\r\n";
    if (lower(k) == "content-length" || lower(k) == "transfer-encoding") has_length = true;
  }
  // An empty POST gets "Content-Length: 0" and an empty GET gets none. A length or transfer
  // encoding from the caller is sent as given, so a test can announce a length that differs from
  // the body.
  if (!has_length && (!body.empty() || method == "POST" || method == "PUT"))
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n";
  req += body;
  return raw(req, method == "HEAD");
}

HttpResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::string& body, const HeaderList& headers) {
  HttpConnection c(port);
  return c.request(method, target, body, headers);
}

HttpResponse http_json(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::string& body, const HeaderList& headers) {
  HeaderList h = headers;
  // Added after the caller's headers without replacing any, so a Content-Type among them is sent
  // as well.
  h.emplace_back("Content-Type", "application/json");
  return http_request(port, method, target, body, h);
}

}  // namespace zenvaro::testing
