// Database backups and restores: the SQL backup file writer, the restore executor, the
// folder `backups` with the check of names that arrive from outside, and the route-level
// operations, which one process-wide lock orders: a restore runs alone (its safety
// snapshot included), backups run beside each other but never beside a restore.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/backup.hpp"
#include "service/hasil.hpp"
#include "service/pecah_sql.hpp"

namespace zenvaro::service {

inline constexpr std::string_view kFolderBackup = "backups";
// What a backup or restore that waited too long for the other's end answers.
inline constexpr std::string_view kProsesLainBerjalan = "proses backup atau restore lain sedang berjalan";

// Writes the whole database (every base table: structure, then rows) into a new file of
// `backups`: under a hidden temporary name first, renamed into place when complete and
// synced, never over another file (the name of a second already taken gets "_2", "_3",
// ... before ".sql"). All tables are read on one connection inside one consistent
// snapshot, and rows stream to the file as they come. Takes no lock itself.
Hasil<model::FileBackupResponse> buat_backup_database(const db::Pool& pool, bool safety_snapshot);

// Writes a safety snapshot, then runs the script's statements one by one on one
// connection with its foreign-key and unique checks off; that connection is closed
// afterwards, whatever the script changed on it. Takes no lock itself.
Hasil<model::HasilRestoreResponse> eksekusi_restore_sql(const db::Pool& pool, std::string_view sql);

// The name itself when it is a plain file name ending in ".sql" made of letters, digits,
// "-", "." and "_"; else the refusal.
Hasil<std::string> cek_nama_file_backup(std::string_view nama);
// The accepted name and the whole content of that file of `backups`.
Hasil<model::IsiFileBackup> ambil_file_backup(std::string_view nama);
// The ".sql" files of `backups`, newest first; empty when there is no folder.
Hasil<std::vector<model::FileBackupResponse>> daftar_file_backup();
// Removes the named file of `backups`; a missing one is no failure.
Hasil<void> hapus_file_backup(std::string_view nama);

// The route-level operations, under the lock (waiting for it at most the bound below).
Hasil<model::FileBackupResponse> buat_backup_manual(const db::Pool& pool);
// Every failure carries its whole message: reading faults ("Gagal membaca file backup
// '{}': {}", "File bukan format teks SQL UTF-8 valid: {}") are refusals, the
// executor's failure "Gagal memulihkan database: {}" an internal failure.
Hasil<model::HasilRestoreResponse> pulihkan_dari_arsip(const db::Pool& pool, std::string_view filename);
// The content of the uploaded part (empty when there was none): its UTF-8 and blank
// refusals, then the executor as above.
Hasil<model::HasilRestoreResponse> pulihkan_dari_unggahan(const db::Pool& pool, std::string_view isi);

// The longest wait for the lock (60 s); tests shorten it.
void atur_batas_tunggu_kunci(std::chrono::milliseconds batas);
// Holds the lock exclusively for as long as the value lives, as a restore does (tests).
class TahanKunciRestore {
 public:
  TahanKunciRestore();
  ~TahanKunciRestore();
  TahanKunciRestore(const TahanKunciRestore&) = delete;
  TahanKunciRestore& operator=(const TahanKunciRestore&) = delete;
};

}  // namespace zenvaro::service
