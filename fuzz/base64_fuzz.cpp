// fuzz-sources: src/util/crypto.cpp
// fuzz-link: -lcrypto -lcrypt
// fuzz-options: -max_len=8192
// The strict base64 decoders. The standard one (prescription images) accepts exactly
// what a plain reference of RFC 4648 accepts, with the same bytes and the same fault
// text in the documented order; OpenSSL's EVP_DecodeBlock gives the same bytes for
// whatever it accepts, and the accepted text is the encoding of its bytes, so that each
// byte string has one text. The base64url one (login tokens) likewise, against the
// same reference with its alphabet; both round-trip any bytes.
#include <openssl/evp.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "util/crypto.hpp"

namespace {

namespace crypto = zenvaro::crypto;
using fuzz::shown;

int sextet(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url ? '-' : '+')) return 62;
  if (c == (url ? '_' : '/')) return 63;
  return -1;
}

std::string symbol_fault(const char* what, std::string_view text, std::size_t i) {
  return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[i])) + ", offset " +
         std::to_string(i) + ".";
}

// Padded standard base64 by the rules, faults in their documented order: a byte outside
// the alphabet or an '=' before the closing one or two; a length of 1 mod 4; a length or
// padding that does not fit; spare bits set in the last symbol.
std::expected<std::string, std::string> reference_standard(std::string_view t) {
  const std::size_t n = t.size();
  std::size_t pad = 0;
  if (n >= 1 && t[n - 1] == '=') pad = n >= 2 && t[n - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const bool closing = t[i] == '=' && i >= n - pad;
    if (!closing && sextet(t[i], false) < 0) return std::unexpected(symbol_fault("Invalid symbol", t, i));
  }
  if (n % 4 == 1) return std::unexpected("Invalid input length: " + std::to_string(n));
  if (n % 4 != 0) return std::unexpected(std::string("Invalid padding"));
  // n is a multiple of 4 here: the symbols before the padding are 4k, 4k+3 or 4k+2.
  std::string out;
  std::uint32_t group = 0;
  const std::size_t data = n - pad;
  for (std::size_t i = 0; i < data; ++i) {
    group = group << 6 | static_cast<std::uint32_t>(sextet(t[i], false));
    if (i % 4 == 3) {
      out += static_cast<char>(group >> 16);
      out += static_cast<char>(group >> 8 & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
    }
  }
  if (pad == 1) {  // three symbols, 18 bits: two bytes and 2 spare bits
    if (group & 0x3) return std::unexpected(symbol_fault("Invalid last symbol", t, data - 1));
    out += static_cast<char>(group >> 10);
    out += static_cast<char>(group >> 2 & 0xFF);
  } else if (pad == 2) {  // two symbols, 12 bits: one byte and 4 spare bits
    if (group & 0xF) return std::unexpected(symbol_fault("Invalid last symbol", t, data - 1));
    out += static_cast<char>(group >> 4);
  }
  return out;
}

// Unpadded base64url by the rules: its alphabet only, no length of 1 mod 4, spare bits zero.
std::optional<std::string> reference_url(std::string_view t) {
  if (t.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const int v = sextet(t[i], true);
    if (v < 0) return std::nullopt;
    group = group << 6 | static_cast<std::uint32_t>(v);
    if (i % 4 == 3) {
      out += static_cast<char>(group >> 16);
      out += static_cast<char>(group >> 8 & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
    }
  }
  switch (t.size() % 4) {
    case 2:
      if (group & 0xF) return std::nullopt;
      out += static_cast<char>(group >> 4);
      break;
    case 3:
      if (group & 0x3) return std::nullopt;
      out += static_cast<char>(group >> 10);
      out += static_cast<char>(group >> 2 & 0xFF);
      break;
  }
  return out;
}

std::string openssl_encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// EVP_DecodeBlock: whole groups of four, '=' padding written out as zero bytes.
std::optional<std::string> openssl_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  if (out.size() < pad) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

void check_standard(std::string_view text) {
  const auto got = crypto::base64_decode(text);
  const auto want = reference_standard(text);
  FUZZ_REQUIRE(got.has_value() == want.has_value(), "base64_decode accepts what the rules accept",
               shown(text) + ": " + (got ? "accepted" : got.error()) + " / " + (want ? "accepted" : want.error()));
  if (!got) {
    FUZZ_REQUIRE(got.error() == want.error(), "base64_decode names the first fault in its order",
                 shown(text) + ": " + got.error() + " / " + want.error());
    return;
  }
  FUZZ_REQUIRE(*got == *want, "base64_decode gives the bytes of the rules", shown(text) + " -> " + shown(*got));
  const auto ossl = openssl_decode(text);
  FUZZ_REQUIRE(ossl.has_value() && *ossl == *got, "base64_decode agrees with EVP_DecodeBlock",
               shown(text) + " -> " + shown(*got) + " / " + (ossl ? shown(*ossl) : "refused"));
  FUZZ_REQUIRE(openssl_encode(*got) == text, "accepted base64 is the encoding of its bytes", shown(text));
}

void check_url(std::string_view text) {
  const auto got = crypto::base64url_decode(text);
  const auto want = reference_url(text);
  FUZZ_REQUIRE(got == want, "base64url_decode agrees with the rules",
               shown(text) + " -> " + (got ? shown(*got) : "refused") + " / " + (want ? shown(*want) : "refused"));
  if (got) FUZZ_REQUIRE(crypto::base64url_encode(*got) == text, "accepted base64url is the encoding of its bytes",
                        shown(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_standard(input);
  check_url(input);

  // Any bytes encoded decode to themselves, in both alphabets.
  const std::string standard = openssl_encode(input);
  const auto back = crypto::base64_decode(standard);
  FUZZ_REQUIRE(back && *back == input, "bytes encoded in base64 decode to themselves",
               shown(input) + " -> " + (back ? shown(*back) : back.error()));
  const std::string url = crypto::base64url_encode(input);
  FUZZ_REQUIRE(url.find_first_of("=+/") == std::string::npos, "base64url text has no '=', '+' or '/'", url);
  FUZZ_REQUIRE(crypto::base64url_decode(url) == std::optional<std::string>(input),
               "bytes encoded in base64url decode to themselves", shown(input));
  return 0;
}
