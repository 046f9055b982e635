// Database backups and restores: the description of a backup file, the result of a
// restore and the stored-file restore's request.
#pragma once

#include <cstdint>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

// One backup file in the folder `backups`.
struct FileBackupResponse {
  std::string filename;
  std::uint64_t size_bytes = 0;
  std::string created_at;  // RFC 3339 local time
  bool is_safety_snapshot = false;
};
ZV_DESCRIBE_STRUCT(FileBackupResponse, filename, size_bytes, created_at, is_safety_snapshot)

// A finished restore.
struct HasilRestoreResponse {
  bool success = true;
  std::uint64_t total_statements = 0;
  std::uint64_t executed_statements = 0;
  std::string safety_backup_filename;
  std::string pesan;
};
ZV_DESCRIBE_STRUCT(HasilRestoreResponse, success, total_statements, executed_statements, safety_backup_filename,
                   pesan)

// POST /api/pengaturan/database/restore
struct RestoreArsipRequest {
  std::string filename;
};
ZV_DESCRIBE_STRUCT(RestoreArsipRequest, filename)

// A stored backup as the download sends it: the accepted name and the bytes.
struct IsiFileBackup {
  std::string filename;
  std::string isi;
};
ZV_DESCRIBE_STRUCT(IsiFileBackup, filename, isi)

// A column of a table as information_schema lists it: its name and its type word
// (`int`, `varchar`, `datetime`).
struct KolomTabel {
  std::string nama;
  std::string tipe;
};
ZV_DESCRIBE_STRUCT(KolomTabel, nama, tipe)

}  // namespace zenvaro::model
