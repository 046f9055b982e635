// mysql://[user[:password]@]host[:port][/database][?socket=...]
// Error texts never repeat the URL: it may carry a password.
#include <charconv>

#include "db/database.hpp"

namespace zenvaro::db {

namespace {

// Splits a database URL into connection options, or fails with a message saying which part is
// wrong. parse_url cuts the text from the outside in: scheme, query, path, user info, then host
// and port. User name, password, database name and socket path are percent-decoded only after the
// cutting, so an encoded delimiter inside them is never taken for a real one. The first problem
// ends the parse, and no partly filled options are returned.
std::unexpected<Error> bad(std::string message) { return std::unexpected(Error{"database URL: " + message, 0}); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives nullopt for a % not followed by two hex digits. For "%2F" the digits are 2 and 15, so 2 *
// 16 + 15 = 47, which is '/'. A '+' stays a plus.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // The bounds tests make a cut-off escape such as "%4" at the end fail instead of reading past
    // the view.
    int hi = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
    int lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// Folds only `s` to lower case, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

Result<ConnectOptions> parse_url(std::string_view url) {
  std::string_view rest;
  if (starts_with_nocase(url, "mysql://"))
    rest = url.substr(8);
  else if (starts_with_nocase(url, "mariadb://"))
    rest = url.substr(10);
  else
    return bad("must start with mysql:// or mariadb://");

  // Looks at the whole remainder, so a '#' in a password has to be written %23.
  if (rest.find('#') != std::string_view::npos) return bad("a fragment (#) is not allowed");

  ConnectOptions o;
  std::string_view query;
  // The query goes first, so a '/' in a socket path is not taken for the start of the database
  // name.
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view authority = rest;
  std::optional<std::string_view> path;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    path = rest.substr(slash + 1);
  }

  // The last '@' ends the user info and the first ':' inside it ends the user name: "u:a:b@c@host"
  // gives the password "a:b@c".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    std::string_view user = userinfo;
    if (auto colon = userinfo.find(':'); colon != std::string_view::npos) {
      user = userinfo.substr(0, colon);
      auto pw = percent_decode(userinfo.substr(colon + 1));
      if (!pw) return bad("invalid percent-encoding in the password");
      o.password = std::move(*pw);
    }
    auto u = percent_decode(user);
    if (!u) return bad("invalid percent-encoding in the user name");
    if (u->empty()) return bad("empty user name");
    o.user = std::move(*u);
  }

  std::string_view host = authority;
  std::optional<std::string_view> port;
  // Brackets let a host contain colons: "[::1]:3306" gives host "::1" and port "3306".
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return bad("unclosed [ in the host");
    std::string_view after = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!after.empty()) {
      if (after.front() != ':') return bad("unexpected text after the host");
      port = after.substr(1);
    }
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    // Without brackets the first colon starts the port, so a bare "::1" fails the port check.
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (port) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    // An empty port ("host:"), trailing text ("33x") and a number too large for unsigned are all
    // refused.
    if (port->empty() || ec != std::errc{} || end != port->data() + port->size() || value == 0 || value > 65535)
      return bad("port must be a number from 1 to 65535");
    o.port = value;
  }

  if (path) {
    // Checked before decoding, so a name may still contain a slash written as %2F.
    if (path->find('/') != std::string_view::npos) return bad("database name must not contain '/'");
    auto db = percent_decode(*path);
    if (!db) return bad("invalid percent-encoding in the database name");
    o.database = std::move(*db);
  }

  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (item.empty()) continue;
    auto eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    if (key != "socket") return bad("unsupported option (only socket= is known)");
    // "socket" without '=' counts as an empty value and is refused below. If the option is
    // repeated, the last one wins.
    auto value = percent_decode(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
    if (!value) return bad("invalid percent-encoding in the socket path");
    if (value->empty()) return bad("empty socket path");
    o.socket = std::move(*value);
  }

  // The host may be left out only when a socket is given; o.host then keeps its default.
  if (host.empty()) {
    if (o.socket.empty()) return bad("missing host");
  } else {
    o.host = std::string(host);
  }
  return o;
}

}  // namespace zenvaro::db
