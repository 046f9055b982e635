// Start-up: the administrator seed, and the server as a real process (its log lines,
// the database attempts, the port, the front end, the settings).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/skema_service.hpp"
#include "support/http_client.hpp"
#include "support/server_process.hpp"
#include "support/test_db.hpp"
#include "util/crypto.hpp"

namespace {

namespace fs = std::filesystem;
using zenvaro::testing::free_port;
using zenvaro::testing::http_request;
using zenvaro::testing::server_binary;
using zenvaro::testing::ServerProcess;
using zenvaro::testing::TestDatabase;

constexpr const char* kInitial = "Awal#2026";

std::string bcrypt(const std::string& password, const std::string& prefix) {
  auto h = zenvaro::crypto::bcrypt_hash(password, 4);
  EXPECT_TRUE(h.has_value());
  return prefix + h->substr(4);  // same hash under another version letter
}

// Seed ---------------------------------------------------------------------------

class Seed : public ::testing::Test {
 protected:
  TestDatabase db;
  std::string hash_of_admin() { return db.query_value("SELECT kata_sandi_hash FROM pengguna WHERE nama_pengguna='admin'"); }
  void add_admin(const std::string& hash, int active = 1, const std::string& role = "pemilik") {
    db.exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, status_aktif) "
            "VALUES ('USR-ADMIN', 'Admin Lama', 'admin', '" + hash + "', '" + role + "', " + std::to_string(active) + ")");
  }
  zenvaro::service::Hasil<void> seed(std::optional<std::string> password = std::string(kInitial)) {
    return zenvaro::service::inisialisasi_skema_otomatis(db.pool(), password);
  }
};

TEST_F(Seed, InsertsTheAdministratorWhenMissing) {
  ASSERT_TRUE(seed().has_value());
  EXPECT_EQ(db.query_value("SELECT CONCAT_WS('|', id_pengguna, nama_lengkap, peran, status_aktif) FROM pengguna "
                           "WHERE nama_pengguna='admin'"),
            "ADM-001|Pemilik Deveva|pemilik|1");
  std::string h = hash_of_admin();
  EXPECT_EQ(h.size(), 60u);
  EXPECT_TRUE(h.starts_with("$2b$12$"));
  EXPECT_TRUE(zenvaro::crypto::bcrypt_verify(kInitial, h));
  // A second start writes nothing.
  ASSERT_TRUE(seed().has_value());
  EXPECT_EQ(hash_of_admin(), h);
}

TEST_F(Seed, DecisionTable) {
  struct Case {
    std::string stored;
    bool kept;
  };
  const std::string other_2a = bcrypt("lain", "$2a$");
  const Case cases[] = {
      {bcrypt("diganti-admin", "$2b$"), true},  // changed through the system: kept
      {"$2b$bukan-hash-yang-sah", true},        // begins with $2b$: kept unchanged
      {bcrypt(kInitial, "$2a$"), true},
      {bcrypt(kInitial, "$2y$"), true},
      {other_2a, false},
      {"$2y$12$rusak", false},
      {"", false},
      {"x", false},
      {kInitial, false},  // the initial password in clear text
      {"rahasia", false},
  };
  for (const auto& c : cases) {
    db.exec("DELETE FROM pengguna");
    add_admin(c.stored, 0, "kasir");
    ASSERT_TRUE(seed().has_value()) << c.stored;
    std::string now = hash_of_admin();
    if (c.kept) {
      EXPECT_EQ(now, c.stored);
    } else {
      EXPECT_TRUE(now.starts_with("$2b$12$")) << c.stored;
      EXPECT_TRUE(zenvaro::crypto::bcrypt_verify(kInitial, now)) << c.stored;
    }
    // Role and active flag are never touched.
    EXPECT_EQ(db.query_value("SELECT CONCAT(peran, status_aktif) FROM pengguna WHERE nama_pengguna='admin'"), "kasir0");
  }
}

TEST_F(Seed, FailuresAreReportedNotDropped) {
  // Without the setting nothing is inserted or replaced, and the seed says so.
  auto none = seed(std::nullopt);
  ASSERT_FALSE(none.has_value());
  EXPECT_NE(none.error().pesan.find("ADMIN_INITIAL_PASSWORD"), std::string::npos);
  EXPECT_EQ(db.query_value("SELECT COUNT(*) FROM pengguna"), "0");
  add_admin("teks-biasa");
  EXPECT_FALSE(seed(std::nullopt).has_value());
  EXPECT_EQ(hash_of_admin(), "teks-biasa");
  // A stored "$2b$" hash needs no password, so nothing is reported.
  db.exec("UPDATE pengguna SET kata_sandi_hash = '" + bcrypt("x", "$2b$") + "'");
  EXPECT_TRUE(seed(std::nullopt).has_value());

  // An insert that fails (the id belongs to another user) is reported.
  db.exec("DELETE FROM pengguna");
  db.exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, status_aktif) "
          "VALUES ('ADM-001', 'Orang Lain', 'lain', 'x', 'kasir', 1)");
  auto clash = seed();
  ASSERT_FALSE(clash.has_value());
  EXPECT_NE(clash.error().pesan.find("Duplicate"), std::string::npos) << clash.error().pesan;

  // A NULL hash ends the seed with an error and changes nothing.
  db.exec("DELETE FROM pengguna");
  db.exec("ALTER TABLE pengguna MODIFY kata_sandi_hash VARCHAR(255) NULL");
  db.exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, status_aktif) "
          "VALUES ('USR-1', 'A', 'admin', NULL, 'pemilik', 1)");
  EXPECT_FALSE(seed().has_value());
  EXPECT_EQ(db.query_value("SELECT COUNT(*) FROM pengguna WHERE kata_sandi_hash IS NULL"), "1");
}

TEST(SeedEmptyDatabase, MissingTablesGiveAWarningNotACrash) {
  TestDatabase db;
  db.exec("DROP TABLE pengguna; DROP TABLE profil_apotek; DROP TABLE obat;");
  auto r = zenvaro::service::inisialisasi_skema_otomatis(db.pool(), std::string(kInitial));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().pesan.find("pengguna"), std::string::npos) << r.error().pesan;
}

TEST(SeedSchemaAdditions, AddsMissingColumnsAndTheNumberingLockTable) {
  TestDatabase db;
  db.exec("ALTER TABLE profil_apotek DROP COLUMN mode_produksi; ALTER TABLE obat DROP COLUMN status_aktif; "
          "DROP TABLE kunci_nomor_dokumen;");
  ASSERT_TRUE(zenvaro::service::inisialisasi_skema_otomatis(db.pool(), std::string(kInitial)).has_value());
  EXPECT_EQ(db.query_value("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                           "TABLE_NAME='profil_apotek' AND ORDINAL_POSITION = (SELECT ORDINAL_POSITION + 1 FROM "
                           "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='profil_apotek' "
                           "AND COLUMN_NAME='metode_pembulatan')"),
            "mode_produksi");
  EXPECT_EQ(db.query_value("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                           "TABLE_NAME='obat' AND COLUMN_NAME='status_aktif'"),
            "1");
  EXPECT_EQ(db.query_value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                           "TABLE_NAME='kunci_nomor_dokumen'"),
            "1");
}

// The server as a process ---------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("zv-start-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int n_ = 0;
  fs::path path_;
};

std::map<std::string, std::string> base_env(const std::string& url, unsigned port) {
  return {{"DATABASE_URL", url}, {"PORT", std::to_string(port)}, {"NO_COLOR", "1"},
          {"ADMIN_INITIAL_PASSWORD", kInitial}, {"JWT_SECRET", "kunci-uji-yang-panjang"}};
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.starts_with(prefix)) out.push_back(l);
  return out;
}

TEST(ServerProcessStart, LogsItsLinesAndServes) {
  TestDatabase db;
  TempDir dir;
  unsigned port = free_port();
  ServerProcess p(server_binary(), base_env(db.url(), port), dir.path());
  ASSERT_TRUE(p.wait_for_output("berjalan di http://0.0.0.0:" + std::to_string(port))) << p.out() << p.err();
  auto lines = p.log_lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], " INFO zenvaro::config: 🔗 Menggunakan DATABASE_URL dari environment / .env: " + db.url());
  EXPECT_EQ(lines[1], " INFO zenvaro: 🔗 Menghubungkan ke database: " + db.url());
  EXPECT_EQ(lines[2], " INFO zenvaro: 🔗 Menghubungkan ke database MySQL (percobaan 1/5)...");
  EXPECT_EQ(lines[3], " INFO zenvaro: ✅ Berhasil terhubung ke database MySQL apoteklumora");
  EXPECT_EQ(lines[4], " INFO zenvaro: 🚀 Backend Deveva Lumora Teralin berjalan di http://0.0.0.0:" + std::to_string(port));
  auto r = http_request(static_cast<std::uint16_t>(port), "GET", "/health");
  EXPECT_EQ(r.body, "Deveva Lumora Backend OK");
  EXPECT_TRUE(p.wait_for_output("request_trace: finished processing request"));
  // The seed ran before serving: the administrator logs in with the initial password.
  EXPECT_EQ(db.query_value("SELECT COUNT(*) FROM pengguna WHERE nama_pengguna='admin'"), "1");
  auto login = zenvaro::testing::http_json(static_cast<std::uint16_t>(port), "POST", "/api/auth/login",
                                           std::string(R"({"username":"admin","password":")") + kInitial + "\"}");
  EXPECT_EQ(login.status, 200) << login.body;
  EXPECT_NE(login.body.find(R"("pesan":"Login berhasil")"), std::string::npos);
  EXPECT_NE(login.body.find(R"("peran":"pemilik")"), std::string::npos);
  // The same account keeps its password on the next start.
  std::string hash = db.query_value("SELECT kata_sandi_hash FROM pengguna WHERE nama_pengguna='admin'");
  p.kill();
  ServerProcess again(server_binary(), base_env(db.url(), port), dir.path());
  ASSERT_TRUE(again.wait_for_output("berjalan di")) << again.out() << again.err();
  EXPECT_EQ(db.query_value("SELECT kata_sandi_hash FROM pengguna WHERE nama_pengguna='admin'"), hash);
}

TEST(ServerProcessStart, DatabaseDownForTheWholeStart) {
  TempDir dir;
  unsigned dead = free_port();
  auto env = base_env("mysql://root:rahasia-db@127.0.0.1:" + std::to_string(dead) + "/apotek", free_port());
  ServerProcess p(server_binary(), env, dir.path());
  auto status = p.wait_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  auto lines = p.log_lines();
  EXPECT_EQ(with_prefix(lines, " INFO zenvaro: 🔗 Menghubungkan ke database MySQL (percobaan").size(), 5u);
  auto warns = with_prefix(lines, " WARN zenvaro: ⚠️ Percobaan ");
  ASSERT_EQ(warns.size(), 5u);
  EXPECT_TRUE(warns[4].starts_with(" WARN zenvaro: ⚠️ Percobaan 5 gagal terhubung ke MySQL: "));
  EXPECT_TRUE(warns[4].ends_with(". Menunggu 2 detik..."));
  EXPECT_EQ(with_prefix(lines, "ERROR zenvaro: ❌ GAGAL TERHUBUNG KE MYSQL SETELAH 5 PERCOBAAN: ").size(), 1u);
  EXPECT_TRUE(p.err().starts_with("Gagal terhubung ke database MySQL setelah 5 percobaan: ")) << p.err();
  EXPECT_EQ(p.out().find("berjalan di"), std::string::npos);
  // The password never appears.
  EXPECT_EQ((p.out() + p.err()).find("rahasia-db"), std::string::npos);
  EXPECT_NE(p.out().find("mysql://root:****@127.0.0.1:"), std::string::npos);
}

// Forwards connections from a port to the test database once started.
class LateProxy {
 public:
  explicit LateProxy(unsigned target) : target_(target) {}
  ~LateProxy() {
    stop_ = true;
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR), ::close(listen_fd_);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : pipes_) t.detach();
  }
  void start(unsigned port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listen_fd_, 64);
    acceptor_ = std::thread([this] {
      while (!stop_) {
        int c = ::accept(listen_fd_, nullptr, nullptr);
        if (c < 0) return;
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in t{};
        t.sin_family = AF_INET;
        t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        t.sin_port = htons(static_cast<std::uint16_t>(target_));
        if (::connect(s, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
          ::close(c);
          ::close(s);
          continue;
        }
        pipes_.emplace_back(pump, c, s);
        pipes_.emplace_back(pump, s, c);
      }
    });
  }

 private:
  static void pump(int from, int to) {
    char buf[16384];
    for (;;) {
      auto n = ::read(from, buf, sizeof buf);
      if (n <= 0 || ::write(to, buf, static_cast<std::size_t>(n)) != n) break;
    }
    ::shutdown(to, SHUT_WR);
  }
  unsigned target_;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> pipes_;
};

TEST(ServerProcessStart, DatabaseComesUpBetweenAttempts) {
  TestDatabase db;
  TempDir dir;
  unsigned late = free_port();
  std::string url = db.url();
  auto colon = url.rfind(':');
  auto slash = url.find('/', colon);
  unsigned real_port = static_cast<unsigned>(std::stoul(url.substr(colon + 1, slash - colon - 1)));
  std::string late_url = url.substr(0, colon + 1) + std::to_string(late) + url.substr(slash);

  unsigned port = free_port();
  ServerProcess p(server_binary(), base_env(late_url, port), dir.path());
  ASSERT_TRUE(p.wait_for_output("⚠️ Percobaan 1 gagal terhubung ke MySQL")) << p.out() << p.err();
  LateProxy proxy(real_port);
  proxy.start(late);
  ASSERT_TRUE(p.wait_for_output("berjalan di http://0.0.0.0:")) << p.out() << p.err();
  auto lines = p.log_lines();
  EXPECT_EQ(with_prefix(lines, " INFO zenvaro: 🔗 Menghubungkan ke database MySQL (percobaan 2/5)...").size(), 1u);
  EXPECT_EQ(with_prefix(lines, " INFO zenvaro: ✅ Berhasil terhubung").size(), 1u);
  EXPECT_EQ(http_request(static_cast<std::uint16_t>(port), "GET", "/health").status, 200);
}

TEST(ServerProcessStart, PortInUseStopsTheProcess) {
  TestDatabase db;
  TempDir dir;
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = 0;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(holder, 1);
  socklen_t len = sizeof a;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
  unsigned port = ntohs(a.sin_port);
  ServerProcess p(server_binary(), base_env(db.url(), port), dir.path());
  auto status = p.wait_exit(std::chrono::seconds(30));
  ::close(holder);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_TRUE(p.err().starts_with("Gagal mengikat port 0.0.0.0:" + std::to_string(port) + ": ")) << p.err();
  EXPECT_NE(p.err().find("AddrInUse"), std::string::npos) << p.err();
  EXPECT_EQ(p.out().find("berjalan di"), std::string::npos);
}

TEST(ServerProcessStart, SettingsFromTheEnvironmentAndDotEnv) {
  TestDatabase db;
  TempDir dir;
  fs::create_directories(dir.path() / "kerja" / "public");
  std::ofstream(dir.path() / "kerja" / "public" / "index.html") << "<html>fe</html>";
  unsigned port = free_port();
  // .env in the parent folder; the environment's own LOG_FILTER wins over it.
  std::ofstream(dir.path() / ".env") << "# pengaturan\nexport DATABASE_URL=\"" << db.url() << "\"\nPORT=" << port
                                     << "\nLOG_FILTER=trace\nADMIN_INITIAL_PASSWORD='" << kInitial << "'\n";
  ServerProcess p(server_binary(), {{"NO_COLOR", "1"}, {"LOG_FILTER", "zenvaro=info,salah=keras"}},
                  dir.path() / "kerja");
  ASSERT_TRUE(p.wait_for_output("berjalan di http://0.0.0.0:" + std::to_string(port))) << p.out() << p.err();
  EXPECT_NE(p.err().find("ignoring `salah=keras`: "), std::string::npos) << p.err();
  EXPECT_NE(p.out().find(" INFO zenvaro: 🌐 Mode Standalone: Melayani antarmuka frontend dari \"public\""),
            std::string::npos)
      << p.out();
  // Without JWT_SECRET a random key is used, with a warning.
  EXPECT_NE(p.out().find(" WARN zenvaro: ⚠️ JWT_SECRET tidak diatur"), std::string::npos);
  auto r = http_request(static_cast<std::uint16_t>(port), "GET", "/");
  EXPECT_EQ(r.body, "<html>fe</html>");
  http_request(static_cast<std::uint16_t>(port), "GET", "/health");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(p.out().find("request_trace"), std::string::npos);  // zenvaro=info hides the tracing
}

TEST(ServerProcessStart, FrontEndBesideTheExecutable) {
  TestDatabase db;
  TempDir dir;
  fs::create_directories(dir.path() / "bin" / "public");
  fs::create_directories(dir.path() / "kerja");
  fs::copy_file(server_binary(), dir.path() / "bin" / "zenvaro-server");
  fs::permissions(dir.path() / "bin" / "zenvaro-server", fs::perms::owner_all);
  std::ofstream(dir.path() / "bin" / "public" / "index.html") << "<html>beside</html>";
  unsigned port = free_port();
  ServerProcess p(dir.path() / "bin" / "zenvaro-server", base_env(db.url(), port), dir.path() / "kerja");
  ASSERT_TRUE(p.wait_for_output("berjalan di")) << p.out() << p.err();
  auto expected = "🌐 Mode Standalone: Melayani antarmuka frontend dari \"" + (dir.path() / "bin" / "public").string() + "\"";
  EXPECT_NE(p.out().find(expected), std::string::npos) << p.out();
  EXPECT_EQ(http_request(static_cast<std::uint16_t>(port), "GET", "/x").body, "<html>beside</html>");
}

TEST(ServerProcessStart, RuntimeWorkerCount) {
  TempDir dir;
  for (const char* bad : {"0", "abc", "-2", ""}) {
    auto env = base_env("mysql://root@127.0.0.1:1/x", free_port());
    env["WORKER_THREADS"] = bad;
    ServerProcess p(server_binary(), env, dir.path());
    auto status = p.wait_exit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << bad;
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(p.err().starts_with("Failed building the Runtime")) << p.err();
    EXPECT_TRUE(p.out().empty());
  }
}

TEST(ServerProcessStart, EmptyLogFilterShowsOnlyErrors) {
  TempDir dir;
  auto env = base_env("mysql://root@127.0.0.1:" + std::to_string(free_port()) + "/apotek", free_port());
  env["LOG_FILTER"] = "";
  ServerProcess p(server_binary(), env, dir.path());
  auto status = p.wait_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value());
  auto lines = p.log_lines();
  ASSERT_EQ(lines.size(), 1u) << p.out();
  EXPECT_TRUE(lines[0].starts_with("ERROR zenvaro: ❌ GAGAL TERHUBUNG KE MYSQL SETELAH 5 PERCOBAAN")) << lines[0];
}

}  // namespace
