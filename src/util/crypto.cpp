#include "util/crypto.hpp"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace zenvaro::crypto {
namespace {

// 6-bit value of a base64 character of the alphabet whose last two are `c62`, `c63`; or -1.
int b64_value(char c, char c62, char c63) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == c62) return 62;
  if (c == c63) return 63;
  return -1;
}
int url_value(char c) { return b64_value(c, '-', '_'); }
int std_value(char c) { return b64_value(c, '+', '/'); }
bool is_std_char(char c) { return std_value(c) >= 0; }

// Decodes padded standard base64 whose characters were already checked.
std::optional<std::string> decode_block(std::string_view padded, std::size_t pad) {
  if (padded.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  std::string out(padded.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(padded.data()),
                          static_cast<int>(padded.size()));
  if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

std::string openssl_error(const char* what) {
  unsigned long code = ERR_get_error();
  std::string text = what;
  if (code != 0) {
    std::array<char, 256> buf{};
    ERR_error_string_n(code, buf.data(), buf.size());
    text += ": ";
    text += buf.data();
  }
  return text;
}

// bcrypt reads at most 72 bytes of a C string.
constexpr std::size_t kBcryptMaxPassword = 72;

// The password as bcrypt sees it: the bytes before the first NUL, at most 72 of them,
// NUL-terminated. libxcrypt refuses passwords of 512 bytes or more, so the cut is made here.
struct BcryptPassword {
  std::array<char, kBcryptMaxPassword + 1> text{};
  explicit BcryptPassword(std::string_view password) {
    std::size_t n = std::min(password.find('\0'), password.size());
    n = std::min(n, kBcryptMaxPassword);
    std::memcpy(text.data(), password.data(), n);
    text[n] = '\0';
  }
  ~BcryptPassword() { OPENSSL_cleanse(text.data(), text.size()); }
  BcryptPassword(const BcryptPassword&) = delete;
  BcryptPassword& operator=(const BcryptPassword&) = delete;
};

// crypt_data is about 32 KiB and holds key material while in use: heap-allocate, zero
// before use (crypt_rn requires it) and wipe afterwards.
struct CryptDataWipe {
  void operator()(crypt_data* d) const {
    OPENSSL_cleanse(d, sizeof *d);
    delete d;
  }
};
using CryptData = std::unique_ptr<crypt_data, CryptDataWipe>;

CryptData new_crypt_data() { return CryptData(new crypt_data{}); }

bool is_bcrypt_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '/';
}

// "$2a$" / "$2b$" / "$2y$", two-digit cost 04..31, "$", 22 salt and 31 hash characters.
bool is_bcrypt_hash(std::string_view h) {
  if (h.size() != 60) return false;
  if (h[0] != '$' || h[1] != '2' || h[3] != '$' || h[6] != '$') return false;
  if (h[2] != 'a' && h[2] != 'b' && h[2] != 'y') return false;
  if (h[4] < '0' || h[4] > '9' || h[5] < '0' || h[5] > '9') return false;
  int cost = (h[4] - '0') * 10 + (h[5] - '0');
  if (cost < 4 || cost > 31) return false;
  return std::all_of(h.begin() + 7, h.end(), is_bcrypt_char);
}

}  // namespace

std::expected<std::string, std::string> random_bytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    int chunk = static_cast<int>(std::min<std::size_t>(n - done, INT_MAX));
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + done), chunk) != 1) {
      return std::unexpected(openssl_error("random source failed"));
    }
    done += static_cast<std::size_t>(chunk);
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // EVP_EncodeBlock takes an int length; encode in whole 3-byte groups per call.
  constexpr std::size_t kChunk = std::size_t{3} << 20;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + 1);
  std::string block;
  for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
    std::size_t n = std::min(kChunk, bytes.size() - i);
    block.resize((n + 2) / 3 * 4 + 1);
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()),
                              reinterpret_cast<const unsigned char*>(bytes.data() + i),
                              static_cast<int>(n));
    out.append(block.data(), static_cast<std::size_t>(len));
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::size_t rest = text.size() % 4;
  if (rest == 1) return std::nullopt;
  std::string padded;
  padded.reserve(text.size() + 2);
  for (char c : text) {
    int v = url_value(c);
    if (v < 0) return std::nullopt;
    padded += c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // The last character's unused low bits must be zero, so each byte string has one encoding.
  if (rest != 0) {
    int last = url_value(text.back());
    int unused_mask = rest == 2 ? 0x0F : 0x03;
    if ((last & unused_mask) != 0) return std::nullopt;
  }
  std::size_t pad = rest == 0 ? 0 : 4 - rest;
  padded.append(pad, '=');
  return decode_block(padded, pad);
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t run = 0;  // '=' at the end
  while (run < n && text[n - 1 - run] == '=') ++run;
  const std::size_t pad = std::min<std::size_t>(run, 2);
  auto symbol = [&](const char* what, std::size_t i) {
    return std::unexpected(std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[i])) +
                           ", offset " + std::to_string(i) + ".");
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '=' ? i < n - pad : !is_std_char(c)) return symbol("Invalid symbol", i);
  }
  if (n % 4 == 1) return std::unexpected("Invalid input length: " + std::to_string(n));
  const std::size_t data = n - pad;
  if (n % 4 != 0 || (pad > 0 && data % 4 != 4 - pad)) return std::unexpected(std::string("Invalid padding"));
  if (pad > 0) {
    const int last = std_value(text[data - 1]);
    if ((last & (pad == 2 ? 0x0F : 0x03)) != 0) return symbol("Invalid last symbol", data - 1);
  }
  std::string out;
  out.reserve(data / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(std_value(text[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  static const unsigned char kNoKey = 0;
  static const unsigned char kNoData = 0;
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  const void* k = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
  const auto* d = data.empty() ? &kNoData : reinterpret_cast<const unsigned char*>(data.data());
  if (key.size() > static_cast<std::size_t>(INT_MAX) ||
      HMAC(EVP_sha256(), k, static_cast<int>(key.size()), d, data.size(), mac.data(), &len) ==
          nullptr) {
    return {};  // never equal to a real 32-byte MAC
  }
  return std::string(reinterpret_cast<const char*>(mac.data()), len);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::expected<std::string, std::string> uuid_v4() {
  auto bytes = random_bytes(16);
  if (!bytes) return std::unexpected(bytes.error());
  auto& b = *bytes;
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    auto v = static_cast<unsigned char>(b[i]);
    out += kHex[v >> 4];
    out += kHex[v & 0x0F];
  }
  return out;
}

std::expected<std::string, std::string> bcrypt_hash(std::string_view password, int cost) {
  auto salt = random_bytes(16);
  if (!salt) return std::unexpected(salt.error());
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  // crypt_gensalt_rn reads a count of 0 as "its default", so the range is checked here.
  bool made = cost >= 4 && cost <= 31 &&
              crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), salt->data(),
                               static_cast<int>(salt->size()), setting.data(),
                               static_cast<int>(setting.size())) != nullptr;
  if (!made) return std::unexpected("bcrypt cost " + std::to_string(cost) + " is not supported");
  // bcrypt would silently drop everything from a NUL on; such a password is refused.
  if (password.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("kata sandi mengandung karakter NUL"));

  BcryptPassword pw(password);
  auto data = new_crypt_data();
  const char* out = crypt_rn(pw.text.data(), setting.data(), data.get(), sizeof *data);
  if (out == nullptr || out[0] == '*') return std::unexpected("bcrypt hashing failed");
  std::string hash = out;
  if (!is_bcrypt_hash(hash)) return std::unexpected("bcrypt produced an unexpected hash");
  return hash;
}

bool bcrypt_verify(std::string_view password, std::string_view hash) {
  if (!is_bcrypt_hash(hash)) return false;
  // No stored hash was made from a password holding NUL, so none matches it.
  if (password.find('\0') != std::string_view::npos) return false;
  std::array<char, 61> setting{};
  std::memcpy(setting.data(), hash.data(), hash.size());

  BcryptPassword pw(password);
  auto data = new_crypt_data();
  const char* out = crypt_rn(pw.text.data(), setting.data(), data.get(), sizeof *data);
  // Failure comes back as NULL or a "*0" / "*1" token; neither may count as a match.
  if (out == nullptr || out[0] == '*') return false;
  return constant_time_equal(out, hash);
}

}  // namespace zenvaro::crypto
