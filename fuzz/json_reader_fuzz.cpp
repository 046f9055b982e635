// fuzz-sources: src/json/reader.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// libFuzzer entry for the strict JSON reader: every input is read into two described
// structures and as an untyped value. The reader must never crash, leak or hang, a
// failure must say what went wrong, and an accepted untyped value must survive being
// written out and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace {

// Every kind of field the reader knows.
struct Flat {
  std::string teks;
  std::int8_t kecil;
  std::int32_t sedang;
  std::int64_t besar;
  std::uint64_t tanpa_tanda;
  double harga;
  bool aktif;
  std::optional<std::string> catatan;
  std::optional<std::int64_t> jumlah;
  std::vector<std::string> label;
  nlohmann::json lain;
};
ZV_DESCRIBE_STRUCT(Flat, teks, kecil, sedang, besar, tanpa_tanda, harga, aktif, catatan, jumlah, label, lain)

struct Unit {
  std::string nama_satuan;
  std::int32_t faktor_kali;
  std::optional<std::string> barcode;
};
ZV_DESCRIBE_STRUCT(Unit, nama_satuan, faktor_kali, barcode)

struct Item {
  std::string nama;
  std::optional<bool> aktif;
  std::optional<std::vector<Unit>> satuan_list;
};
ZV_DESCRIBE_STRUCT(Item, nama, aktif, satuan_list)

struct Nested {
  std::string kode;
  Item utama;
  std::optional<std::vector<Item>> items;
};
ZV_DESCRIBE_STRUCT(Nested, kode, utama, items)

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "json_reader_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

void check_error(const zenvaro::json_in::ReadError& e, std::size_t size) {
  if (e.message.empty()) fail("failure without a message", e.composed());
  if (e.composed().empty()) fail("empty composed error", "");
  if (e.line == 0) fail("line 0", e.composed());
  if (e.line > size + 1) fail("line past the end", e.composed());
}

template <class T>
void read_typed(std::string_view body) {
  T out{};
  zenvaro::json_in::ReadError e;
  if (!zenvaro::json_in::read_body(body, out, e)) check_error(e, body.size());
}

void read_untyped(std::string_view body) {
  nlohmann::json out;
  zenvaro::json_in::ReadError e;
  if (!zenvaro::json_in::read_any_body(body, out, e)) {
    check_error(e, body.size());
    return;
  }
  // Strings were checked to be UTF-8 on the way in, so writing cannot throw.
  std::string text;
  try {
    text = out.dump();
  } catch (const std::exception& x) {
    fail("accepted value cannot be written", x.what());
  }
  nlohmann::json again;
  zenvaro::json_in::ReadError e2;
  if (!zenvaro::json_in::read_any_body(text, again, e2)) fail("written value not readable", e2.composed());
  if (again != out) fail("value changed on a second reading", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  read_typed<Flat>(body);
  read_typed<Nested>(body);
  read_untyped(body);
  return 0;
}
