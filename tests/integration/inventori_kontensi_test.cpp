// Writers of the inventory at once on neighbouring and shared rows: no answer may carry
// a database text (a deadlock, a lock wait, a duplicate key), and the stock, the links
// and the journal stay whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <string>
#include <vector>

#include "support/stok_invariant.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zv::testing::HttpResponse;

namespace {

constexpr int kPutaran = 8;

// The answer's text, when it is one of the database's own.
std::string teks_database(const HttpResponse& r) {
  for (const char* t : {"Deadlock", "Lock wait", "try restarting", "Duplicate entry", "Record has changed"})
    if (r.body.find(t) != std::string::npos) return r.body;
  return "";
}

class Kontensi : public zv::testing::RouteTest {
 protected:
  Kontensi() {
    db->exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES "
             "('USR-APOTEKER', 'A', 'a', '-', 'apoteker'), ('USR-GUDANG', 'G', 'g', '-', 'gudang'), "
             "('USR-KASIR', 'K', 'k', '-', 'kasir')");
  }
  std::string q(const std::string& sql) { return db->query_value(sql); }

  static json unit(const std::string& nama, int faktor, bool beli) {
    return {{"nama_satuan", nama}, {"faktor_kali", faktor}, {"harga_beli", 100}, {"harga_umum", 150},
            {"apakah_satuan_beli", beli}};
  }
  // Entries whose debits and credits differ.
  std::string jurnal_timpang() {
    return q("SELECT COUNT(*) FROM (SELECT nomor_jurnal FROM detail_jurnal GROUP BY nomor_jurnal "
             "HAVING SUM(debet) <> SUM(kredit)) t");
  }
  // Runs every request at once; each must succeed without a database text.
  template <class... F>
  void serentak(F&&... kirim) {
    std::vector<std::future<HttpResponse>> runs;
    (runs.push_back(std::async(std::launch::async, std::forward<F>(kirim))), ...);
    for (auto& f : runs) {
      auto r = f.get();
      EXPECT_EQ(teks_database(r), "");
      EXPECT_EQ(r.status, 200) << r.body;
    }
  }
};

// Updates of neighbouring drugs that each replace their indication links and units: the
// links of one never hold the gap where the other inserts.
TEST_F(Kontensi, DrugUpdatesWithLinksOnDifferentDrugs) {
  const std::vector<std::string> obat{"OBA", "OBB", "OBC", "OBD"};
  for (const auto& id : obat) {
    auto r = call("POST", "/api/inventori/obat",
                  json{{"id_obat", id},
                       {"nama_obat", "Obat " + id},
                       {"satuan_dasar", "Tablet"},
                       {"stok_minimal", 0},
                       {"id_indikasi_list", {1, 2, 3}},
                       {"satuan_list", {unit("Tablet", 1, true)}}}
                      .dump(),
                  "apoteker");
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Neighbours take turns: one's new links lie above its old ones, the next one's below,
  // so both insert into the gap between their two ranges.
  auto links = [](int putaran, std::size_t k) {
    if ((putaran + k) % 2) return std::vector<int>{50 + putaran, 60 + putaran};
    return std::vector<int>{1, 2 + putaran};
  };
  for (int putaran = 1; putaran <= kPutaran; ++putaran) {
    SCOPED_TRACE(putaran);
    auto ubah = [&, putaran](std::size_t k) {
      return [&, putaran, k] {
        const json body = {{"nama_obat", "Obat " + obat[k]},
                           {"id_indikasi_list", links(putaran, k)},
                           {"satuan_list", {unit("Tablet", 1, true), unit("Box" + std::to_string(putaran), 10, false)}}};
        return call("PUT", "/api/inventori/obat/" + obat[k], body.dump(), "apoteker");
      };
    };
    serentak(ubah(0), ubah(1), ubah(2), ubah(3));
    for (std::size_t k = 0; k < obat.size(); ++k) {
      const auto l = links(putaran, k);
      EXPECT_EQ(q("SELECT GROUP_CONCAT(id_indikasi ORDER BY id_indikasi) FROM obat_indikasi WHERE id_obat = '" +
                  obat[k] + "'"),
                std::to_string(l[0]) + "," + std::to_string(l[1]))
          << obat[k];
      EXPECT_EQ(q("SELECT GROUP_CONCAT(nama_satuan ORDER BY faktor_kali) FROM satuan_obat WHERE id_obat = '" +
                  obat[k] + "'"),
                "Tablet,Box" + std::to_string(putaran))
          << obat[k];
    }
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat"), "32");
}

// Stock-takings (two of them on one batch), detailed and short status changes of one
// drug's batches at once: each waits for the drug's row, none fails, none loses another's
// count, and the stock and the journal add up.
TEST_F(Kontensi, StockTakingAndStatusChangesOfOneDrug) {
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES ('OB1', 'Satu', 'Tablet', 90);"
           "INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, "
           "harga_beli_satuan_dasar, status_batch) VALUES (1, 'OB1', 'B1', '2027-01-31', 30, 1000, 'aktif'), "
           "(2, 'OB1', 'B2', '2027-02-28', 30, 1200, 'aktif'), (3, 'OB1', 'B3', '2027-03-31', 30, 800, 'aktif')");
  auto baris = [](int id_batch, double fisik) {
    return json{{"id_obat", "OB1"}, {"id_batch", id_batch}, {"stok_sistem", 0}, {"stok_fisik", fisik}};
  };
  for (int putaran = 1; putaran <= kPutaran; ++putaran) {
    SCOPED_TRACE(putaran);
    const char* status = putaran % 2 ? "karantina" : "aktif";
    const std::string b3 = putaran % 2 ? "dimusnahkan" : "aktif";
    serentak(
        [&] {
          return call("POST", "/api/inventori/opname",
                      json{{"items", {baris(2, 25 + putaran + 0.125), baris(1, 20 + putaran)}}}.dump(), "gudang");
        },
        [&] {
          return call("PUT", "/api/inventori/batch/2/status", json{{"status_baru", status}, {"alasan", "cek"}}.dump(),
                      "apoteker");
        },
        [&] {
          return call("POST", "/api/inventori/batch/status", json{{"id_batch", 3}, {"status_baru", b3}}.dump(),
                      "kasir");
        },
        [&] {
          return call("POST", "/api/inventori/opname", json{{"items", {baris(3, 28 - putaran)}}}.dump(), "gudang");
        },
        [&] {
          return call("POST", "/api/inventori/opname", json{{"items", {baris(1, 40 + putaran)}}}.dump(), "gudang");
        });
    ASSERT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
    ASSERT_EQ(jurnal_timpang(), "0");
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM stok_opname"), std::to_string(3 * kPutaran));
  EXPECT_EQ(q("SELECT COUNT(*) FROM kartu_stok"), std::to_string(6 * kPutaran));
  // No count is lost: each line of a batch finds the quantity that the line before it
  // left, the first one the starting 30, and the batch keeps the last.
  EXPECT_EQ(q("SELECT COUNT(*) FROM (SELECT id_batch, stok_sistem, stok_fisik, "
              "LAG(stok_fisik) OVER (PARTITION BY id_batch ORDER BY id_detail_opname) AS sebelumnya "
              "FROM detail_stok_opname) t WHERE stok_sistem <> IFNULL(sebelumnya, 30)"),
            "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM batch_obat b WHERE sisa_stok <> (SELECT d.stok_fisik FROM detail_stok_opname d "
              "WHERE d.id_batch = b.id_batch ORDER BY d.id_detail_opname DESC LIMIT 1)"),
            "0");
}

}  // namespace
