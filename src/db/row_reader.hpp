// Rows read into records whose fields are named after their columns:
//
//   struct PenggunaRow { std::string id_pengguna; std::optional<std::string> nomor_telepon; ... };
//   BOOST_DESCRIBE_STRUCT(PenggunaRow, (), (id_pengguna, nomor_telepon, ...))
//   auto user = db::read_optional<PenggunaRow>(pool.fetch_optional(sql, {id}));
//
// Each field is read with Row::get of its own type, so a missing column, a NULL in a
// field that is not optional or a column of another type fails the whole read; a field
// of type Angka or Bendera is read leniently instead (see columns.hpp), and a list
// field is left for the caller to fill.
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <optional>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "util/describe.hpp"

namespace zenvaro::db {

namespace detail {

template <class F>
constexpr bool kDipindah = std::is_same_v<F, std::string> || std::is_same_v<F, std::optional<std::string>> ||
                           std::is_same_v<F, Decimal> || std::is_same_v<F, std::optional<Decimal>>;

// R is Row (texts moved out) or const Row (copied).
template <class T, class R>
Result<T> read_row_dari(R& row) {
  T out{};
  std::optional<Error> failure;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto member) {
    if (failure) return;
    using F = std::remove_cvref_t<decltype(out.*member.pointer)>;
    if constexpr (kinds::is_vector<F>::value) {
      // a list is no column: the caller fills it
    } else if constexpr (std::is_same_v<F, Angka>) {
      out.*member.pointer = Angka{ambil_kolom_angka(row, member.name)};
    } else if constexpr (std::is_same_v<F, Bendera>) {
      out.*member.pointer = Bendera{ambil_kolom_bendera(row, member.name)};
    } else if constexpr (std::is_same_v<F, std::optional<Angka>>) {
      if (auto v = ambil_kolom_angka_opsional(row, member.name)) out.*member.pointer = Angka{*v};
    } else {
      auto v = [&] {
        if constexpr (!std::is_const_v<R> && kDipindah<F>)
          return row.template take<F>(member.name);
        else
          return row.template get<F>(member.name);
      }();
      if (!v) failure = std::move(v.error());
      else out.*member.pointer = std::move(*v);
    }
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

}  // namespace detail

template <class T>
Result<T> read_row(const Row& row) {
  return detail::read_row_dari<T>(row);
}

// The same from a row not needed afterwards: its texts are moved into the record.
template <class T>
Result<T> read_row(Row&& row) {
  return detail::read_row_dari<T>(row);
}

template <class T>
Result<std::optional<T>> read_optional(Result<std::optional<Row>> row) {
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<T>{};
  auto v = read_row<T>(std::move(**row));
  if (!v) return std::unexpected(std::move(v.error()));
  return std::optional<T>{std::move(*v)};
}

template <class T>
Result<std::vector<T>> read_all(Result<std::vector<Row>> rows) {
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<T> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    auto v = read_row<T>(std::move(row));
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

}  // namespace zenvaro::db
