/*
 * Turns environment variables into settings, falling back when a value is absent, blank or
 * malformed. The getters read the environment anew on each call, so load_dotenv has to run first
 * for values from the file to count. The only state kept here is the random signing key, which a
 * once-flag fills a single time, so that repeated calls return the same key during the life of the
 * process.
 */
#include "config/settings.hpp"

#include "config/env.hpp"
#include "log/log.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zenvaro::config {
namespace {

constexpr std::size_t kRandomKeyBytes = 32;

std::once_flag g_key_once;
std::string g_random_key;

// The process key, drawn on first use. Without a working random source there is no
// safe key to sign with, so the process stops.
const std::string& random_key() {
  std::call_once(g_key_once, [] {
    auto key = crypto::random_bytes(kRandomKeyBytes);
    if (!key) {
      std::fprintf(stderr, "cannot draw a random JWT signing key: %s\n", key.error().c_str());
      std::abort();
    }
    g_random_key = std::move(*key);
  });
  return g_random_key;
}

std::optional<std::string> jwt_secret() {
  auto secret = env("JWT_SECRET");
  if (secret && !text::is_blank(*secret)) return secret;
  return std::nullopt;
}

}  // namespace

std::string ambil_database_url() {
  if (auto url = env("DATABASE_URL"); url && !text::is_blank(*url)) {
    log::info(log::kTargetConfig, "🔗 Menggunakan DATABASE_URL dari environment / .env: {}",
              samarkan_database_url(*url));
    return *url;
  }
  log::info(log::kTargetConfig, "🔗 Menggunakan default DATABASE_URL: {}", samarkan_database_url(kDefaultDatabaseUrl));
  return std::string(kDefaultDatabaseUrl);
}

std::string samarkan_database_url(std::string_view url) {
  const auto slashes = url.find("//");
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 2;
  const auto at = url.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  const auto colon = url.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return std::string(url);
  std::string out;
  out.reserve(url.size());
  out += url.substr(0, colon);
  out += ":****@";
  out += url.substr(at + 1);
  return out;
}

std::uint16_t parse_port(const char* value) {
  if (value == nullptr) return kDefaultPort;
  std::string_view s(value);
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return kDefaultPort;
  std::uint32_t port = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kDefaultPort;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so port never wraps however long the text is: 70000 reaches 7000 *
    // 10 + 0 and yields the default.
    if (port > 65535) return kDefaultPort;
  }
  return static_cast<std::uint16_t>(port);
}

std::uint16_t baca_port() {
  const auto value = env("PORT");
  return parse_port(value ? value->c_str() : nullptr);
}

std::string ambil_kunci_jwt() {
  if (auto secret = jwt_secret()) return *std::move(secret);
  return random_key();
}

void siapkan_kunci_jwt() {
  if (jwt_secret()) return;
  random_key();
  log::warn(log::kTarget,
            "⚠️ JWT_SECRET tidak diatur: memakai kunci acak sementara; token login tidak berlaku lagi setelah server "
            "dimulai ulang");
}

std::optional<std::string> ambil_kata_sandi_admin_awal() {
  auto value = env("ADMIN_INITIAL_PASSWORD");
  if (value && !text::is_blank(*value)) return value;
  return std::nullopt;
}

}  // namespace zenvaro::config
