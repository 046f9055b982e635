// The one JSON writer of answers: described records become objects with their keys in
// byte order, nested records and lists included.
//   std::optional           null when empty
//   db::Decimal             its text as stored ("11.00")
//   db::Bendera, bool       true or false
//   db::Angka, double       a number, shortest round trip; whole values as 12000.0, non-finite as null
//   db::Date / DateTime     "2026-01-31" / "2026-01-31T08:05:09" (".123456" when there are microseconds)
//   strings                 escaped; invalid UTF-8 replaced by U+FFFD
//
//   std::string out;
//   json_out::tulis(out, rows);         // or http::json(Status::ok, record)
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "util/describe.hpp"

namespace zenvaro::json_out {

inline std::string teks_tanggal(const db::Date& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }
inline std::string teks_waktu(const db::DateTime& t) {
  std::string s = fmt::format("{}T{:02}:{:02}:{:02}", teks_tanggal(t.date), t.hours, t.minutes, t.seconds);
  if (t.micros) s += fmt::format(".{:06}", t.micros);
  return s;
}

// A string as http::json writes it (invalid UTF-8 replaced as there).
void tulis_teks(std::string& out, std::string_view s);
// A number as http::json writes it: shortest round trip, ".0" for whole values, null
// when not finite.
void tulis_angka(std::string& out, double v);

template <class T>
void tulis(std::string& out, const T& v);

namespace detail {

// The members of a described record in byte order of their names, as nlohmann's
// object map keeps them.
template <class T>
struct Anggota {
  using Tulis = void (*)(std::string&, const T&);
  struct Satu {
    std::string_view nama;
    Tulis tulis;
    std::string kunci;  // the key as written, with its colon
  };
  using List = boost::describe::describe_members<T, boost::describe::mod_public>;
  static constexpr std::size_t N = boost::mp11::mp_size<List>::value;

  static const std::array<Satu, N>& urut() {
    static const std::array<Satu, N> daftar = [] {
      std::array<Satu, N> a{};
      std::size_t i = 0;
      boost::mp11::mp_for_each<List>([&](auto member) {
        using D = decltype(member);
        a[i++] = Satu{D::name, [](std::string& out, const T& v) { tulis(out, v.*D::pointer); }};
      });
      std::sort(a.begin(), a.end(), [](const Satu& x, const Satu& y) { return x.nama < y.nama; });
      for (Satu& s : a) {
        tulis_teks(s.kunci, s.nama);
        s.kunci += ':';
      }
      return a;
    }();
    return daftar;
  }
};

}  // namespace detail

template <class T>
void tulis(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, db::Bendera>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  } else if constexpr (std::is_floating_point_v<T>) {
    tulis_angka(out, static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, db::Angka>) {
    tulis_angka(out, v.nilai);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    tulis_teks(out, std::string_view(v));
  } else if constexpr (std::is_same_v<T, db::Decimal>) {
    tulis_teks(out, v.text);
  } else if constexpr (std::is_same_v<T, db::Date>) {
    tulis_teks(out, teks_tanggal(v));
  } else if constexpr (std::is_same_v<T, db::DateTime>) {
    tulis_teks(out, teks_waktu(v));
  } else if constexpr (kinds::is_optional<T>::value) {
    if (!v) out += "null";
    else tulis(out, *v);
  } else if constexpr (kinds::is_vector<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      tulis(out, v[i]);
    }
    out += ']';
  } else {
    static_assert(boost::describe::has_describe_members<T>::value, "the JSON writer needs a described record");
    out += '{';
    bool pertama = true;
    for (const auto& m : detail::Anggota<T>::urut()) {
      if (!pertama) out += ',';
      pertama = false;
      out += m.kunci;
      m.tulis(out, v);
    }
    out += '}';
  }
}

}  // namespace zenvaro::json_out
