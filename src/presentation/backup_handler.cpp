/*
 * Serves the backup files and the restores over HTTP. Each handler takes an owner-only session,
 * hands the work to the backup service and maps a failure to a status with a text. Listing,
 * creating, deleting and restoring answer JSON, while the download answers the file's own bytes.
 * Both restores share one status map and one answer type, and differ in where the dump comes from:
 * a stored file's name or an uploaded part.
 */
#include "presentation/backup_handler.hpp"

#include <boost/beast/http/field.hpp>
#include <fmt/format.h>

#include "http/multipart.hpp"
#include "presentation/jawaban.hpp"
#include "service/backup_service.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;

// success comes last and defaults to true, so the handler fills in only the data and the text.
struct BackupBaruResponse {
  model::FileBackupResponse data;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BackupBaruResponse, data, pesan, success)

struct RestoreResponse {
  model::HasilRestoreResponse data;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(RestoreResponse, data, pesan, success)

// Reading faults answer 400, a failed restore 500; the texts are whole.
constexpr PetaStatus kPetaRestore{.ditolak = Status::bad_request, .tidak_ditemukan = Status::bad_request,
                                  .terlarang = Status::bad_request};

}  // namespace

// The session parameter has no name because the body never reads it; its type carries the
// owner-only rule, so removing it would remove that gate.
http::Response daftar_backup_handler(Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::daftar_file_backup();
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::internal_server_error, "Gagal memuat daftar backup: "));
  return berhasil_data(*r);
}

http::Response buat_backup_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::buat_backup_manual(pool);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::internal_server_error, "Gagal membuat backup database: "));
  return http::json(Status::ok, BackupBaruResponse{std::move(*r), "Backup database berhasil dibuat dan disimpan"});
}

http::Response download_backup_handler(http::Path<std::string> filename, Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::ambil_file_backup(filename.value);
  // Whatever the reason the service gives, the download answers 404.
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::not_found, "File tidak ditemukan: "));
  // 11 is Beast's notation for HTTP/1.1.
  http::Response res{Status::ok, 11};
  res.set(http::bhttp::field::content_type, "application/sql; charset=utf-8");
  res.set(http::bhttp::field::content_disposition, "attachment; filename=\"" + r->filename + "\"");
  res.body() = std::move(r->isi);
  // Has to follow the body: it derives Content-Length from the body's size at this moment.
  res.prepare_payload();
  return res;
}

http::Response hapus_backup_handler(http::Path<std::string> filename, Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::hapus_file_backup(filename.value);
  if (!r) {
    const std::string awalan = fmt::format("Gagal menghapus file backup '{}': ", filename.value);
    return gagal(r.error(), PetaStatus::semua(Status::internal_server_error, awalan));
  }
  return http::berhasil(fmt::format("File backup '{}' berhasil dihapus", filename.value));
}

http::Response restore_arsip_handler(db::Pool pool, http::Json<model::RestoreArsipRequest> body,
                                     Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::pulihkan_dari_arsip(pool, body.value.filename);
  if (!r) return gagal(r.error(), kPetaRestore);
  return http::json(Status::ok, RestoreResponse{std::move(*r), fmt::format("Database berhasil dipulihkan dari arsip '{}'",
                                                                            body.value.filename)});
}

http::Response restore_upload_handler(db::Pool pool, http::Multipart form, Sesi<model::peran::kHanyaPemilik>) {
  // The first part named "backup" or "file"; parts before it are passed over unread.
  http::MultipartReader parts(form);
  // Remains empty when the form ends without a matching part; the service is then called with that
  // empty text and decides the answer.
  std::string isi;
  for (;;) {
    const auto langkah = parts.next();
    if (langkah == http::MultipartReader::Next::Fault)
      return http::gagal(Status::bad_request, fmt::format("Gagal membaca data multipart: {}", http::kMultipartError));
    if (langkah == http::MultipartReader::Next::End) break;
    // A part without a name gets an empty view, which matches neither accepted name and is
    // skipped.
    const std::string_view nama = parts.name() ? std::string_view(*parts.name()) : std::string_view();
    if (nama != "backup" && nama != "file") continue;
    auto bytes = parts.read_all();
    if (!bytes) return http::gagal(Status::bad_request, fmt::format("Gagal membaca file upload: {}", http::kMultipartError));
    isi = std::move(*bytes);
    // Ends the search at the first match. With parts "note", "file" and "backup" in that order,
    // "note" is skipped, "file" is read and "backup" is never reached.
    break;
  }
  auto r = service::pulihkan_dari_unggahan(pool, isi);
  if (!r) return gagal(r.error(), kPetaRestore);
  return http::json(Status::ok, RestoreResponse{std::move(*r), "Database berhasil dipulihkan dari file yang diunggah"});
}

}  // namespace zenvaro::presentation
