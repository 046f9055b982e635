// fuzz-sources: src/db/url.cpp src/config/settings.cpp src/config/env.cpp src/log/log.cpp src/util/crypto.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt -lcrypto -lcrypt
// fuzz-options: -max_len=2048
// The database URL, mysql://[user[:password]@]host[:port][/database][?socket=...]. It is
// accepted exactly when a reference of that grammar accepts it, with the same parts;
// a refusal says one of its fixed texts and so never repeats the URL; the parts written
// back as a URL read the same; and the form shown in the log hides the whole password.
// PORT, the other number read from the environment, is checked beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "db/database.hpp"
#include "fuzz_support.hpp"

namespace {

namespace db = zenvaro::db;
using fuzz::shown;

// Only s is folded, so the prefix must be given in lower case.
bool starts_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != prefix[i]) return false;
  }
  return true;
}

// %XX only; any other '%' makes the part unreadable.
std::optional<std::string> strict_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // i is below s.size(), so the subtraction cannot wrap. "%4" is refused, and "%41" gives 4 * 16
    // + 1 = 65, an 'A'. A '+' stays a '+'.
    if (s.size() - i < 3 || fuzz::hex_value(s[i + 1]) < 0 || fuzz::hex_value(s[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(fuzz::hex_value(s[i + 1]) * 16 + fuzz::hex_value(s[i + 2]));
    i += 2;
  }
  return out;
}

// The offsets count bytes of the URL as written, before percent-decoding, with password_end one
// past the last. Both stay 0 without a password, so options.password must be tested first.
struct Parsed {
  db::ConnectOptions options;
  // Where the password stands in the URL, when there is one.
  std::size_t password_at = 0, password_end = 0;
};

// Cuts the URL from the outside in: scheme, query, path, user info, then host and port. The query
// goes before the path is sought, so a '/' in a socket path does not start a database name. Only
// acceptance and parts are compared with parse_url, so the order of the refusals here is free.
std::optional<Parsed> reference_parse(std::string_view url) {
  std::size_t at;
  if (starts_nocase(url, "mysql://")) at = 8;
  else if (starts_nocase(url, "mariadb://")) at = 10;
  else return std::nullopt;
  std::string_view rest = url.substr(at);
  // Applies to everything after the scheme, so a '#' in a password has to be written %23.
  if (rest.find('#') != std::string_view::npos) return std::nullopt;
  std::string_view query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  // Without a '/', find gives npos and the authority is all of rest; path then stays unset. "h/"
  // sets it to an empty text, which decodes to an empty database name.
  std::string_view authority = rest.substr(0, rest.find('/'));
  std::optional<std::string_view> path;
  if (authority.size() < rest.size()) path = rest.substr(authority.size() + 1);

  Parsed p;
  auto& o = p.options;
  // The last '@' ends the user info, and the first ':' in it ends the user name: "u:p@q@h" has
  // user u, password p@q and host h.
  if (auto a = authority.rfind('@'); a != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, a);
    std::string_view user = userinfo.substr(0, userinfo.find(':'));
    // True whenever there is a ':', so "u:@h" has a password that is present but empty, unlike
    // "u@h".
    if (user.size() < userinfo.size()) {
      std::string_view raw = userinfo.substr(user.size() + 1);
      auto pw = strict_decoded(raw);
      if (!pw) return std::nullopt;
      o.password = *pw;
      p.password_at = static_cast<std::size_t>(raw.data() - url.data());
      p.password_end = p.password_at + raw.size();
    }
    auto u = strict_decoded(user);
    if (!u || u->empty()) return std::nullopt;
    o.user = *u;
    authority = authority.substr(a + 1);
  }

  std::string_view host = authority;
  std::optional<std::string_view> port;
  if (!host.empty() && host[0] == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Must be taken before host is narrowed on the next line. "[::1]:3306" gives after ":3306" and
    // host "::1".
    std::string_view after = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    // The first ':' splits, so an IPv6 address needs brackets: a bare "::1" would have the port
    // ":1", which is refused as not a number.
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (port) {
    if (port->empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : *port) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked at each digit, so v cannot overflow however long the text is; leading zeros are
      // accepted.
      if (v > 65535) return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    o.port = static_cast<unsigned>(v);
  }
  if (path) {
    if (path->find('/') != std::string_view::npos) return std::nullopt;
    auto d = strict_decoded(*path);
    if (!d) return std::nullopt;
    o.database = *d;
  }
  std::size_t start = 0;
  // Empty items, as in "?&socket=x&", are skipped, and a repeated socket replaces the one before.
  // An item without '=' is matched whole, so a plain "socket" passes the name test and then fails
  // as empty.
  while (start < query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view item = query.substr(start, amp - start);
    start = amp + 1;
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (item.substr(0, eq) != "socket") return std::nullopt;
    auto v = strict_decoded(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
    if (!v || v->empty()) return std::nullopt;
    o.socket = *v;
  }
  // Has to follow the query loop, since only a socket makes an empty host acceptable. o.host then
  // keeps the default of ConnectOptions.
  if (host.empty()) {
    if (o.socket.empty()) return std::nullopt;
  } else {
    o.host = std::string(host);
  }
  return p;
}

// Passwords are compared as optionals, so a missing one differs from an empty one.
bool same(const db::ConnectOptions& a, const db::ConnectOptions& b) {
  return a.host == b.host && a.port == b.port && a.user == b.user && a.password == b.password &&
         a.database == b.database && a.socket == b.socket;
}

std::string shown_options(const db::ConnectOptions& o) {
  return "host " + shown(o.host) + " port " + std::to_string(o.port) + " user " + shown(o.user) + " password " +
         (o.password ? shown(*o.password) : "none") + " database " + shown(o.database) + " socket " + shown(o.socket);
}

// The options as a URL of their own.
std::string written(const db::ConnectOptions& o) {
  std::string url = "mysql://";
  // No password is lost here, because the grammar refuses one that comes with an empty user name.
  if (!o.user.empty()) {
    url += fuzz::percent_encoded(o.user);
    if (o.password) url += ":" + fuzz::percent_encoded(*o.password);
    url += '@';
  }
  // The host is never percent-decoded, so it is written raw. Brackets are needed for a ':' in it,
  // and also for a leading '[': "[[x]" reads as the host "[x", which would otherwise look
  // unclosed.
  const bool bracket = o.host.find(':') != std::string::npos || (!o.host.empty() && o.host[0] == '[');
  url += bracket ? "[" + o.host + "]" : o.host;
  url += ":" + std::to_string(o.port) + "/" + fuzz::percent_encoded(o.database);
  if (!o.socket.empty()) url += "?socket=" + fuzz::percent_encoded(o.socket);
  return url;
}

// Compared whole, after the prefix "database URL: ", so a text reworded in the parser has to be
// changed here as well.
const char* const kFaults[] = {
    "must start with mysql:// or mariadb://",
    "a fragment (#) is not allowed",
    "invalid percent-encoding in the password",
    "invalid percent-encoding in the user name",
    "empty user name",
    "unclosed [ in the host",
    "unexpected text after the host",
    "port must be a number from 1 to 65535",
    "database name must not contain '/'",
    "invalid percent-encoding in the database name",
    "unsupported option (only socket= is known)",
    "invalid percent-encoding in the socket path",
    "empty socket path",
    "missing host",
};

void check_masking(std::string_view url, const Parsed& p) {
  // Called before the password test, so the log form is also built for URLs without one.
  const std::string shown_url = zenvaro::config::samarkan_database_url(url);
  if (!p.options.password) return;
  // The log form is the URL with one span [c, a] replaced by ":****@", and that span
  // covers the password.
  const std::string_view mask = ":****@";
  const auto m = shown_url.find(mask);
  bool hidden = false;
  if (m != std::string::npos) {
    const std::size_t c = m;
    const std::size_t tail = shown_url.size() - m - mask.size();
    if (c < p.password_at && tail <= url.size() - p.password_end && url.substr(0, c) == shown_url.substr(0, c) &&
        url.substr(url.size() - tail) == std::string_view(shown_url).substr(m + mask.size()))
      hidden = true;
  }
  FUZZ_REQUIRE(hidden, "the logged URL hides the whole password", shown(url) + " -> " + shown(shown_url));
}

void check_port(std::string_view s) {
  // parse_port takes a C string and would stop at a NUL, so the reference is given the same cut
  // text.
  const std::string value(s.substr(0, s.find('\0')));
  std::string_view d = value;
  if (!d.empty() && d[0] == '+') d.remove_prefix(1);
  std::uint64_t v = 0;
  bool ok = !d.empty();
  for (char c : d) {
    // v grows only after the digit test has passed, and the limit stops it before it can overflow.
    // Unlike in the URL, "0" is accepted here.
    if (c < '0' || c > '9' || (v = v * 10 + static_cast<std::uint64_t>(c - '0')) > 65535) {
      ok = false;
      break;
    }
  }
  const std::uint16_t want = ok ? static_cast<std::uint16_t>(v) : zenvaro::config::kDefaultPort;
  const std::uint16_t got = zenvaro::config::parse_port(value.c_str());
  FUZZ_REQUIRE(got == want, "PORT is an optional '+' and digits up to 65535, else 8088",
               shown(value) + " -> " + std::to_string(got));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto got = db::parse_url(url);
  const auto want = reference_parse(url);
  FUZZ_REQUIRE(got.has_value() == want.has_value(), "parse_url accepts what the grammar accepts",
               shown(url) + ": " + (got ? "accepted" : got.error().message));
  if (!got) {
    const std::string& message = got.error().message;
    bool known = false;
    for (const char* f : kFaults) known = known || message == std::string("database URL: ") + f;
    FUZZ_REQUIRE(known, "a refused URL is named by a fixed text", shown(message));
  } else {
    // want can be dereferenced because the check above has shown that both sides accepted.
    FUZZ_REQUIRE(same(*got, want->options), "parse_url reads the parts of the grammar",
                 shown(url) + ": " + shown_options(*got) + " / " + shown_options(want->options));
    const std::string again = written(*got);
    const auto back = db::parse_url(again);
    FUZZ_REQUIRE(back && same(*back, *got), "the parts written as a URL read the same",
                 shown(again) + ": " + (back ? shown_options(*back) : back.error().message));
    // Takes the reference's result, since only that records where the password stands.
    check_masking(url, *want);
  }
  // Runs on the same bytes whether or not they were accepted as a URL.
  check_port(url);
  return 0;
}
