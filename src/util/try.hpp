// Early return for std::expected, which g++ 12 offers without and_then/transform:
//
//   ZV_TRY(auto akun, repository::ambil_akun_bersama(tx, kode));  // the value, or the error is returned
//   ZV_TRY_VOID(repository::simpan_akun(tx, baru));
//
// The error is returned as `std::unexpected`, so it converts to the caller's error type.
#pragma once

#include <expected>
#include <utility>

#define ZV_TRY_CAT2(a, b) a##b
#define ZV_TRY_CAT(a, b) ZV_TRY_CAT2(a, b)

#define ZV_TRY_IMPL(tmp, decl, expr)                                     \
  auto tmp = (expr);                                                     \
  if (!tmp) return std::unexpected(std::move(tmp).error());              \
  decl = std::move(*tmp)

#define ZV_TRY(decl, expr) ZV_TRY_IMPL(ZV_TRY_CAT(zv_try_, __COUNTER__), decl, expr)

#define ZV_TRY_VOID(expr)                                                      \
  do {                                                                         \
    auto zv_try_void = (expr);                                                 \
    if (!zv_try_void) return std::unexpected(std::move(zv_try_void).error());  \
  } while (0)
