/*
 * Dumps a MySQL database into SQL files of one folder and replays SQL scripts into it. A dump
 * passes through BerkasSementara: opened under a temporary name, filled by the header, content and
 * footer writers in that order, closed, and then renamed, so the final name appears with a
 * complete file behind it. A restore first writes such a dump of its own, then splits the script
 * and runs it on a connection that is discarded afterwards. The route-level operations take
 * g_kunci, shared for a manual backup and exclusive for a restore. The dump writer and the
 * executor must not take it themselves, because the mutex is not recursive and a restore already
 * holds it when it calls them.
 */
#include "service/backup_service.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "repository/backup_repository.hpp"
#include "util/text.hpp"
#include "util/try.hpp"
#include "util/waktu.hpp"

namespace zenvaro::service {

namespace {

constexpr std::string_view kAwalanManual = "backup_rodevarivede_";
constexpr std::string_view kAwalanSafety = "safety_backup_rodevarivede_";
// A shorter prefix of kAwalanSafety: the listing flags every file that begins with it, whatever
// follows.
constexpr std::string_view kAwalanSafetyDaftar = "safety_backup_";
constexpr std::size_t kBarisPerInsert = 100;
// 1 MiB. The buffer is written out once it holds at least this much, so it can briefly be larger.
constexpr std::size_t kPenyanggaTulis = 1 << 20;
// "_2" up to this: far more writings in one second than can happen.
constexpr int kNomorNamaTerbesar = 10000;

constexpr std::string_view kGarisR = "-- =============================================================\n";
constexpr std::string_view kGarisS = "-- -------------------------------------------------------------\n";

std::string pesan_errno(int e) { return std::system_category().message(e); }
// Takes the error number by value: errno must be read before another call, such as close, can
// overwrite it.
std::unexpected<Kesalahan> gagal_berkas(int e) { return gagal_internal(pesan_errno(e)); }

// The path is relative to the working directory of the process. Nothing is checked here, so a name
// from a request must pass cek_nama_file_backup first.
std::string folder_dan(std::string_view nama) {
  std::string p(kFolderBackup);
  p += '/';
  p += nama;
  return p;
}

// A name in a comment line of the file: between backticks like everywhere, and with a
// line break in it (which would end the comment and turn the rest into a statement)
// written as a blank.
std::string nama_dalam_komentar(std::string_view nama) {
  std::string out = repository::kutip_nama(nama);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return out;
}

// The file being written: a hidden temporary name in the folder, written through a
// buffer, removed again unless it was moved into place.
class BerkasSementara {
 public:
  BerkasSementara() = default;
  BerkasSementara(const BerkasSementara&) = delete;
  BerkasSementara& operator=(const BerkasSementara&) = delete;
  // Each half undoes only what is still pending: tutup resets fd_ to -1 and pindahkan empties
  // path_. An early return in the middle of a dump therefore closes and removes the unfinished
  // file.
  ~BerkasSementara() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // ".<name>.XXXXXX.tmp" in the folder, created exclusively; the listing skips it (its
  // extension is not "sql") and the name check refuses it.
  Hasil<void> buka(std::string_view nama) {
    std::string pola = folder_dan("." + std::string(nama) + ".XXXXXX.tmp");
    // The 4 is the length of ".tmp", which mkostemps keeps while it replaces the six X in front of
    // it. It writes into the string itself, so pola holds the real name afterwards.
    fd_ = ::mkostemps(pola.data(), 4, O_CLOEXEC);
    if (fd_ < 0) return gagal_berkas(errno);
    // Set only after the file exists, so the destructor never tries to remove the bare pattern.
    path_ = std::move(pola);
    // The extra 64 KiB lets a piece of up to that size cross the threshold without the buffer
    // being reallocated.
    buf_.reserve(kPenyanggaTulis + 64 * 1024);
    return {};
  }

  // Success here may mean only that the text is buffered. A full disk can show up in a later call
  // or in tutup, so every result up to tutup counts.
  Hasil<void> tulis(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kPenyanggaTulis) return kosongkan();
    return {};
  }

  // Everything on disk, then the file closed.
  Hasil<void> tutup() {
    ZV_TRY_VOID(kosongkan());
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(fd_) != 0) return gagal_berkas(errno);
    const int fd = fd_;
    // Forgotten before the close, because Linux gives the descriptor up even when close reports an
    // error. A second close in the destructor could hit a descriptor that another thread has just
    // opened.
    fd_ = -1;
    if (::close(fd) != 0) return gagal_berkas(errno);
    return {};
  }

  // Moves the file to `nama` in the folder, or to the first free "nama_N" form; never
  // over a file that is there. Returns the name it took.
  Hasil<std::string> pindahkan(std::string_view dasar) {
    for (int nomor = 1; nomor <= kNomorNamaTerbesar; ++nomor) {
      std::string nama(dasar);
      if (nomor > 1) nama += fmt::format("_{}", nomor);
      nama += ".sql";
      const std::string tujuan = folder_dan(nama);
      // Testing for the name and taking it are one step in the kernel. Backups that run at the
      // same time under the shared lock may want the same name, and a separate existence test
      // would let one replace the other.
      int rc = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, tujuan.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link refuses a taken name too.
        rc = ::link(path_.c_str(), tujuan.c_str());
        if (rc == 0) ::unlink(path_.c_str());
      }
      if (rc == 0) {
        path_.clear();
        sinkronkan_folder();
        return nama;
      }
      // errno comes from whichever of the two calls ran last. Only a taken name leads to the next
      // number; any other error would repeat for every name.
      if (errno != EEXIST) return gagal_berkas(errno);
    }
    return gagal_berkas(EEXIST);
  }

 private:
  // write may accept fewer bytes than offered, so the loop goes on from where it stopped. After a
  // failure the buffer still contains the part already written, so the object is to be dropped
  // then, not written to again.
  Hasil<void> kosongkan() {
    std::size_t done = 0;
    while (done < buf_.size()) {
      const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return gagal_berkas(errno);
      }
      done += static_cast<std::size_t>(n);
    }
    buf_.clear();
    return {};
  }

  // The new name itself on disk; a failure here loses nothing that is not already written.
  static void sinkronkan_folder() {
    const std::string folder(kFolderBackup);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
  }

  int fd_ = -1;
  std::string path_;
  std::string buf_;
};

// Saves the session's settings in @OLD_ variables, which tulis_penutup reads back at the end of
// the script. The two lists must stay matched: a variable that was never set reads as NULL.
Hasil<void> tulis_kepala(BerkasSementara& f, bool safety, const std::timespec& waktu) {
  std::string s;
  s += kGarisR;
  s += "-- Varenko Deveva Lumora - MySQL Database Backup\n";
  s += "-- Waktu Backup : " + waktu::rfc3339_lokal(waktu) + "\n";
  s += std::string("-- Tipe         : ") + (safety ? "Auto-Safety Snapshot" : "Manual Backup") + "\n";
  s += kGarisR;
  s += "\n";
  s += "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
       "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;\n"
       "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;\n"
       "/*!40101 SET NAMES utf8mb4 */;\n"
       "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;\n"
       "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
       "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
       "/*!40111 SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0 */;\n"
       "\n";
  return f.tulis(s);
}

// The title must bring its own "-- ", since nothing here turns it into a comment.
Hasil<void> tulis_banner(BerkasSementara& f, std::string_view judul) {
  std::string s;
  s += kGarisS;
  s += judul;
  s += "\n";
  s += kGarisS;
  s += "\n";
  return f.tulis(s);
}

// Block 4 for one table: its rows in groups of 100, streamed as they arrive. A row's
// line gets its "," or ";" only when the next row (or the end) shows which it is.
Hasil<void> tulis_data_tabel(BerkasSementara& f, db::Transaction& tx, const std::string& tabel) {
  ZV_TRY(auto kolom, repository::daftar_kolom_tabel(tx, tabel));
  if (kolom.empty()) return {};
  const std::string nama = repository::kutip_nama(tabel);
  const std::string insert = "INSERT INTO " + nama + " VALUES\n";
  std::size_t jumlah = 0;
  // The callback has to answer with a db::Error, which cannot carry the kind of a file failure.
  // The real failure is kept here, and the db::Error only reports that writing failed.
  std::optional<Kesalahan> gagal_tulis;
  auto r = repository::alirkan_baris_sql(tx, tabel, kolom, [&](std::string_view baris) -> db::Result<void> {
    Hasil<void> w;
    // jumlah is the number of rows before this one. With 250 rows, 0 opens the first INSERT, 100
    // and 200 end one and open the next, and the others add a comma: three statements of 100, 100
    // and 50 rows. The heading waits for the first row, so an empty table gets just the one-line
    // remark below.
    if (jumlah == 0) {
      w = f.tulis("--\n-- Dumping data untuk tabel " + nama_dalam_komentar(tabel) + "\n--\n" + insert);
    } else if (jumlah % kBarisPerInsert == 0) {
      w = f.tulis(";\n" + insert);
    } else {
      w = f.tulis(",\n");
    }
    if (w) w = f.tulis(baris);
    ++jumlah;
    if (!w) {
      gagal_tulis = std::move(w.error());
      return std::unexpected(db::Error{gagal_tulis->pesan, 0});
    }
    return {};
  });
  // Looked at before r, which would report the same failure as a database error.
  if (gagal_tulis) return std::unexpected(std::move(*gagal_tulis));
  if (!r) return std::unexpected(Kesalahan(std::move(r.error())));
  if (jumlah == 0) return f.tulis("-- Tabel " + nama_dalam_komentar(tabel) + " tidak memiliki data baris\n\n");
  return f.tulis(";\n\n");
}

// Blocks 3 and 4 from one consistent snapshot of the database.
Hasil<void> tulis_isi_database(BerkasSementara& f, const db::Pool& pool) {
  ZV_TRY(auto tx, pool.begin_consistent_snapshot());
  ZV_TRY(auto tabel, repository::daftar_tabel_dasar(tx));

  ZV_TRY_VOID(tulis_banner(f, "-- DDL: STRUKTUR TABEL"));
  for (const auto& t : tabel) {
    ZV_TRY(auto ddl, repository::ambil_ddl_tabel(tx, t));
    const std::string nama = repository::kutip_nama(t);
    ZV_TRY_VOID(f.tulis("--\n-- Struktur tabel untuk " + nama_dalam_komentar(t) + "\n--\nDROP TABLE IF EXISTS " + nama +
                        ";\n" + ddl + ";\n\n"));
  }

  ZV_TRY_VOID(tulis_banner(f, "-- DML: DATA BARIS"));
  // A second pass over the same list, so every structure stands in the file before the first row.
  for (const auto& t : tabel) ZV_TRY_VOID(tulis_data_tabel(f, tx, t));
  return {};  // the read-only transaction ends here and its connection goes back
}

Hasil<void> tulis_penutup(BerkasSementara& f) {
  ZV_TRY_VOID(tulis_banner(f, "-- SELESAI & RESTORE ENVIRONMENT"));
  return f.tulis(
      "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
      "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
      "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;\n"
      "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n"
      "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;\n"
      "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\n"
      "/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */;\n");
}

// ASCII letters and digits, "-", "." and "_"; beyond ASCII the Alphabetic property or a
// number category.
bool karakter_boleh(char32_t c) {
  // ASCII is decided here alone, so a blank, a quote or a colon is refused, while a letter such as
  // é goes on to the property tests.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_';
  return text::is_alphabetic(c) || text::is_numeric(c);
}

// The extension rule of the listing: the part after the last ".", none for a name
// whose only "." is its first character (".sql") or for "..".
bool berekstensi_sql(std::string_view nama) {
  if (nama == "..") return false;
  // The comparison is exact: "a.b.sql" counts, "a.SQL" does not, and a temporary name ends in
  // "tmp".
  const auto titik = nama.rfind('.');
  if (titik == std::string_view::npos || titik == 0) return false;
  return nama.substr(titik + 1) == "sql";
}

// The lock that orders backups and restores, and how long a request waits for it.
std::shared_timed_mutex g_kunci;
// In milliseconds. Atomic because the setter may run while requests read it; a wait already begun
// keeps the bound it started with.
std::atomic<std::int64_t> g_batas_ms{60'000};

std::chrono::milliseconds batas_tunggu() { return std::chrono::milliseconds(g_batas_ms.load()); }

// Turns any kind of failure into an internal one and drops the database error number. Even the
// executor's refusal of an empty script arrives as internal.
Kesalahan gagal_pulih(Kesalahan e) {
  return Kesalahan(JenisKesalahan::Internal, "Gagal memulihkan database: " + e.pesan);
}

Hasil<model::HasilRestoreResponse> pulihkan_tunggal(const db::Pool& pool, std::string_view sql) {
  // Built unlocked so that the wait can be bounded; once taken, the lock is released on every
  // return. It covers the safety dump and the whole run, so no manual backup reads a half-restored
  // database.
  std::unique_lock kunci(g_kunci, std::defer_lock);
  if (!kunci.try_lock_for(batas_tunggu()))
    return std::unexpected(gagal_pulih(Kesalahan(JenisKesalahan::Internal, std::string(kProsesLainBerjalan))));
  auto r = eksekusi_restore_sql(pool, sql);
  if (!r) return std::unexpected(gagal_pulih(std::move(r.error())));
  return r;
}

}  // namespace

Hasil<model::FileBackupResponse> buat_backup_database(const db::Pool& pool, bool safety) {
  std::error_code ec;
  // An existing folder is no error, and the error_code form reports failures without throwing.
  std::filesystem::create_directories(std::string(kFolderBackup), ec);
  if (ec) return gagal_internal(ec.message());

  // Exact to the second only, so two backups can start from the same base; pindahkan then adds a
  // number.
  const std::string dasar = std::string(safety ? kAwalanSafety : kAwalanManual) +
                            waktu::format_lokal(waktu::sekarang(), "%Y%m%d_%H%M%S");
  BerkasSementara f;
  ZV_TRY_VOID(f.buka(dasar + ".sql"));
  ZV_TRY_VOID(tulis_kepala(f, safety, waktu::sekarang()));
  ZV_TRY_VOID(tulis_isi_database(f, pool));
  ZV_TRY_VOID(tulis_penutup(f));
  ZV_TRY_VOID(f.tutup());
  // Gets the base without its extension, because a number may have to go in front of ".sql".
  ZV_TRY(std::string nama, f.pindahkan(dasar));

  struct stat st{};
  if (::stat(folder_dan(nama).c_str(), &st) != 0) return gagal_berkas(errno);
  return model::FileBackupResponse{nama, static_cast<std::uint64_t>(st.st_size),
                                   waktu::rfc3339_lokal(waktu::sekarang()), safety};
}

Hasil<model::HasilRestoreResponse> eksekusi_restore_sql(const db::Pool& pool, std::string_view sql) {
  // Comes first: if the snapshot fails, nothing in the database has been touched. It is already
  // written when an empty script is refused below, and it stays in the folder.
  ZV_TRY(auto snapshot, buat_backup_database(pool, true));  // gives its connection back
  const std::vector<std::string> daftar = pecah_pernyataan_sql(sql);
  if (daftar.empty()) return ditolak("File SQL kosong atau tidak memiliki pernyataan yang valid");

  ZV_TRY(db::PooledConnection conn, pool.acquire());
  // Declared after conn and therefore destroyed before it, so discard still works on a live
  // connection, on every way out.
  struct Tutup {  // the script's session settings never reach another user
    db::PooledConnection& c;
    ~Tutup() { c.discard(); }
  } tutup{conn};

  ZV_TRY_VOID(repository::atur_pemeriksaan_kunci(conn, false));
  std::uint64_t dieksekusi = 0;
  for (const std::string& mentah : daftar) {
    const std::string_view p = text::trim(mentah);
    if (p.empty()) continue;
    // Skipped statements are not counted. Of five statements with two skipped, a success reports 5
    // in total and 3 executed, and the number in a failure message counts the same way.
    if (dilewati_saat_restore(p)) continue;
    // The first failure ends the run, and nothing here takes back the statements before it; the
    // safety file is the way back.
    if (auto r = repository::jalankan_pernyataan(conn, p); !r) {
      (void)repository::atur_pemeriksaan_kunci(conn, true);
      return gagal_database(fmt::format("Gagal mengeksekusi pernyataan SQL ke-{} ({}): {}", dieksekusi + 1,
                                        text::first_code_points(p, 60), r.error().message));
    }
    ++dieksekusi;
  }
  (void)repository::atur_pemeriksaan_kunci(conn, true);

  model::HasilRestoreResponse out;
  out.success = true;
  out.total_statements = daftar.size();
  out.executed_statements = dieksekusi;
  out.safety_backup_filename = std::move(snapshot.filename);
  out.pesan = fmt::format("Berhasil memulihkan database. Dieksekusi {} pernyataan SQL.", dieksekusi);
  return out;
}

Hasil<std::string> cek_nama_file_backup(std::string_view nama) {
  // Only a plain name: no path, no "." or "..", nothing cut away.
  if (nama.empty() || nama == "." || nama == ".." || nama.find_first_of("/\\") != std::string_view::npos)
    return ditolak("Nama file tidak valid");
  if (nama.size() < 4 || !nama.ends_with(".sql")) return ditolak("File harus berekstensi .sql");
  // Walks by code point, not by byte. Refusing n == 0 also guarantees that the loop advances.
  for (std::size_t i = 0; i < nama.size();) {
    char32_t c = 0;
    const std::size_t n = text::decode_code_point(nama, i, c);
    if (n == 0 || !karakter_boleh(c)) return ditolak("Nama file mengandung karakter terlarang");
    i += n;
  }
  return std::string(nama);
}

Hasil<model::IsiFileBackup> ambil_file_backup(std::string_view nama) {
  ZV_TRY(std::string diterima, cek_nama_file_backup(nama));
  const std::string path = folder_dan(diterima);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return tidak_ditemukan("File backup tidak ditemukan");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return gagal_berkas(errno);
  std::string isi;
  // Only a size hint: the loop reads until the end of the file, so a size that has changed since
  // does no harm.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) isi.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved because close may change errno.
      const int e = errno;
      ::close(fd);
      return gagal_berkas(e);
    }
    if (n == 0) break;
    isi.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return model::IsiFileBackup{std::move(diterima), std::move(isi)};
}

Hasil<std::vector<model::FileBackupResponse>> daftar_file_backup() {
  std::vector<model::FileBackupResponse> out;
  const std::string folder(kFolderBackup);
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return gagal_berkas(errno);
  struct Tutup {
    DIR* d;
    ~Tutup() { ::closedir(d); }
  } tutup{dir};
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared in each round because the stat calls below may have left a value in it.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) return gagal_berkas(errno);
      break;
    }
    const std::string_view nama(e->d_name);
    if (nama == "." || nama == "..") continue;
    const std::string path = folder_dan(nama);
    struct stat s{};
    if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
    if (!berekstensi_sql(nama)) continue;
    // The metadata read of its own: a file gone since the test fails the listing.
    if (::stat(path.c_str(), &s) != 0) return gagal_berkas(errno);
    model::FileBackupResponse f;
    f.filename = text::utf8_lossy(nama);
    f.size_bytes = static_cast<std::uint64_t>(s.st_size);
    // The time of the last write to the content, which the rename into place does not change.
    f.created_at = waktu::rfc3339_lokal(s.st_mtim);
    f.is_safety_snapshot = f.filename.starts_with(kAwalanSafetyDaftar);
    out.push_back(std::move(f));
  }
  // Compares the texts, which begin with the date, so they sort by time as long as the UTC offset
  // is the same. Equal times keep the folder's order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.created_at > b.created_at; });
  return out;
}

Hasil<void> hapus_file_backup(std::string_view nama) {
  ZV_TRY(std::string diterima, cek_nama_file_backup(nama));
  const std::string path = folder_dan(diterima);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (::unlink(path.c_str()) != 0) return gagal_berkas(errno);
  return {};
}

Hasil<model::FileBackupResponse> buat_backup_manual(const db::Pool& pool) {
  // Shared, so several manual backups can run together while a restore waits for all of them.
  std::shared_lock kunci(g_kunci, std::defer_lock);
  if (!kunci.try_lock_for(batas_tunggu())) return gagal_internal(std::string(kProsesLainBerjalan));
  return buat_backup_database(pool, false);
}

Hasil<model::HasilRestoreResponse> pulihkan_dari_arsip(const db::Pool& pool, std::string_view filename) {
  // The whole file is in memory before the lock is requested, so deleting it during the wait does
  // not affect the restore.
  auto isi = ambil_file_backup(filename);
  if (!isi) return ditolak(fmt::format("Gagal membaca file backup '{}': {}", filename, isi.error().pesan));
  if (auto salah = text::utf8_fault(isi->isi))
    return ditolak("File bukan format teks SQL UTF-8 valid: " + text::describe(*salah));
  return pulihkan_tunggal(pool, isi->isi);
}

Hasil<model::HasilRestoreResponse> pulihkan_dari_unggahan(const db::Pool& pool, std::string_view isi) {
  if (auto salah = text::utf8_fault(isi))
    return ditolak("File yang diunggah bukan format SQL UTF-8: " + text::describe(*salah));
  if (text::is_blank(isi)) return ditolak("File SQL tidak ditemukan dalam request upload atau isi file kosong");
  return pulihkan_tunggal(pool, isi);
}

void atur_batas_tunggu_kunci(std::chrono::milliseconds batas) { g_batas_ms.store(batas.count()); }

// Waits without a bound, unlike the operations above. The mutex must be unlocked by the thread
// that locked it, so the object has to end on the thread that created it.
TahanKunciRestore::TahanKunciRestore() { g_kunci.lock(); }
TahanKunciRestore::~TahanKunciRestore() { g_kunci.unlock(); }

}  // namespace zenvaro::service
