// Random bytes, base64url, HMAC-SHA256, UUIDs and bcrypt.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zenvaro::crypto {

// Bytes from the operating system's cryptographic source; an error text on failure.
std::expected<std::string, std::string> random_bytes(std::size_t n);

// RFC 4648 base64url without padding.
std::string base64url_encode(std::string_view bytes);
// Strict: only the base64url alphabet, no '=', no stray bits; nullopt otherwise.
std::optional<std::string> base64url_decode(std::string_view text);

// Strict standard base64 (RFC 4648: padding required, no white space, spare bits zero).
// A fault is named, in this order: "Invalid symbol {byte}, offset {i}." for the first
// byte outside the alphabet or "=" before the closing one or two; "Invalid input length:
// {n}"; "Invalid padding"; "Invalid last symbol {byte}, offset {i}." for spare bits.
std::expected<std::string, std::string> base64_decode(std::string_view text);

// HMAC-SHA256 of `data` under `key` (32 raw bytes); any key, empty included.
std::string hmac_sha256(std::string_view key, std::string_view data);

// Comparison whose time does not depend on where the inputs differ; false on unequal lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

// Random version-4 UUID in canonical lower-case hyphenated form.
std::expected<std::string, std::string> uuid_v4();

// bcrypt "$2b$" hash at `cost` (4..31) with 16 random bytes of salt: 60 characters.
// Only the first 72 bytes of a password count. bcrypt reads a C string, so a password
// holding a NUL byte is refused rather than cut short.
std::expected<std::string, std::string> bcrypt_hash(std::string_view password, int cost = 12);
// True only when `hash` is a readable bcrypt hash ($2a$, $2b$, $2y$) of `password`;
// any malformed hash, and any password holding a NUL byte, is a mismatch.
bool bcrypt_verify(std::string_view password, std::string_view hash);

}  // namespace zenvaro::crypto
