/*
 * Issues and checks HS256 login tokens, and checks passwords for login and for supervisor
 * approval. One process-wide key, set through pasang_kunci_token, serves signing and checking, so
 * it must be in place before the first login. A login looks up the active user, compares the
 * password, records the login and returns a signed token; a later request's token goes through
 * verifikasi_token, which gives the claims back. Supervisor approval uses the same look-up and
 * password rule but issues no token.
 */
#include "service/auth_service.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "model/peran.hpp"
#include "repository/auth_repository.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

constexpr std::string_view kHeaderToken = R"({"typ":"JWT","alg":"HS256"})";

// Replaced as a whole, never edited in place: a reader keeps the string it loaded alive through
// its shared_ptr while another thread installs a new key.
std::atomic<std::shared_ptr<const std::string>> kunci_token{std::make_shared<const std::string>()};

std::shared_ptr<const std::string> kunci_sekarang() { return kunci_token.load(std::memory_order_acquire); }

constexpr std::string_view kTarget = "zenvaro::service::auth_service";

// Empty when there is no key: nothing is signed and nothing checks.
std::string tanda_tangan(std::string_view kunci, std::string_view signing_input) {
  // An empty result stands for failure here, so each caller must test for it before using the
  // signature.
  if (kunci.empty()) return {};
  auto mac = crypto::hmac_sha256(kunci, signing_input);
  if (mac.empty()) return {};
  return crypto::base64url_encode(mac);
}

// The first byte after JSON white space is '{' and the whole text is one JSON value.
bool satu_objek_json(std::string_view s) {
  std::size_t i = s.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos || s[i] != '{') return false;
  return nlohmann::json::accept(s);
}

struct HeaderMentah {
  std::string alg;
};
ZV_DESCRIBE_STRUCT(HeaderMentah, alg)

// Claims as read from a token. nbf, iss and aud are named only so that a repeated
// key refuses the token; other keys are ignored.
struct ClaimsMentah {
  std::string sub;
  std::string nama;
  std::string peran;
  std::uint64_t exp = 0;
  std::optional<nlohmann::json> nbf;
  std::optional<nlohmann::json> iss;
  std::optional<nlohmann::json> aud;
};
ZV_DESCRIBE_STRUCT(ClaimsMentah, sub, nama, peran, exp, nbf, iss, aud)

// An audience in either form that a standard decoder accepts: a string or a list of
// strings. No audience is configured, so such a claim refuses the token.
bool ada_audiens(const std::optional<nlohmann::json>& aud) {
  // An empty list counts as an audience, because the loop finds nothing to reject; a number or a
  // list such as ["a", 1] does not.
  if (!aud) return false;
  if (aud->is_string()) return true;
  if (!aud->is_array()) return false;
  for (const auto& v : *aud)
    if (!v.is_string()) return false;
  return true;
}

}  // namespace

void pasang_kunci_token(std::string kunci) {
  // The release store pairs with the acquire load in kunci_sekarang, so a reader sees the finished
  // string. Tokens signed with the previous key stop matching from here on.
  kunci_token.store(std::make_shared<const std::string>(std::move(kunci)), std::memory_order_release);
}

std::uint64_t detik_sekarang() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::expected<std::string, std::string> tandatangani_claims(const model::Claims& claims) {
  // Compact, in this key order; strings escaped by the JSON writer.
  std::string body = "{\"sub\":";
  json_out::tulis_teks(body, claims.sub);
  body += ",\"nama\":";
  json_out::tulis_teks(body, claims.nama);
  body += ",\"peran\":";
  json_out::tulis_teks(body, claims.peran);
  body += ",\"exp\":" + std::to_string(claims.exp) + "}";
  // The signature covers exactly this text, both encoded parts and the dot between them, so it is
  // computed before the last dot is added.
  std::string token = crypto::base64url_encode(kHeaderToken) + "." + crypto::base64url_encode(body);
  // The temporary shared_ptr lives until the end of this statement, which keeps the key valid
  // during the call.
  const std::string signature = tanda_tangan(*kunci_sekarang(), token);
  if (signature.empty()) return std::unexpected(std::string("gagal menandatangani token"));
  token += '.';
  token += signature;
  return token;
}

std::expected<std::string, std::string> terbitkan_token(std::string_view id_pengguna, std::string_view nama_lengkap,
                                                        std::string_view peran) {
  return tandatangani_claims(model::Claims{std::string(id_pengguna), std::string(nama_lengkap), std::string(peran),
                                           detik_sekarang() + kMasaBerlakuToken});
}

std::expected<model::Claims, std::string> verifikasi_token(std::string_view token) {
  return verifikasi_token(token, detik_sekarang());
}

std::expected<model::Claims, std::string> verifikasi_token(std::string_view token, std::uint64_t now) {
  // Held for the whole call, since kunci refers into it and the installed key may be replaced
  // meanwhile.
  const auto kunci_ptr = kunci_sekarang();
  const std::string& kunci = *kunci_ptr;
  auto refuse = [](const char* why) { return std::unexpected(std::string(why)); };

  // Split from the right: "a.b.c.d" gives header "a.b", claims "c" and signature "d". Refusing a
  // last dot at position 0 also keeps last - 1 from wrapping round.
  const std::size_t last = token.rfind('.');
  if (last == std::string_view::npos || last == 0) return refuse("bentuk token salah");
  const std::size_t middle = token.rfind('.', last - 1);
  if (middle == std::string_view::npos) return refuse("bentuk token salah");
  const std::string_view header_part = token.substr(0, middle);
  const std::string_view claims_part = token.substr(middle + 1, last - middle - 1);
  const std::string_view signature_part = token.substr(last + 1);

  auto header_json = crypto::base64url_decode(header_part);
  if (!header_json || !satu_objek_json(*header_json)) return refuse("header tidak terbaca");
  HeaderMentah header;
  json_in::ReadError error;
  if (!json_in::read_body(*header_json, header, error)) return refuse("header tidak terbaca");
  // The algorithm is fixed here and not taken from the token, so a header naming another one, or
  // "none", is refused before any signature is computed.
  if (header.alg != "HS256") return refuse("algoritma tidak diizinkan");

  // Computed over the text as received, not over re-encoded JSON, so key order and spacing in the
  // claims do not matter.
  const std::string expected = tanda_tangan(kunci, token.substr(0, last));
  // The empty test must stay: without a key the expected signature is empty and would equal an
  // empty signature part.
  if (expected.empty() || !crypto::constant_time_equal(expected, signature_part))
    return refuse("tanda tangan tidak cocok");

  // The claims are decoded only once the signature has matched.
  auto claims_json = crypto::base64url_decode(claims_part);
  if (!claims_json || !satu_objek_json(*claims_json)) return refuse("claims tidak terbaca");
  ClaimsMentah raw;
  if (!json_in::read_body(*claims_json, raw, error)) return refuse("claims tidak terbaca");

  // The first test keeps the unsigned subtraction from wrapping when now is below 60. With exp
  // 1000 the token passes up to now = 1060 and is refused from 1061.
  if (now >= kToleransiKedaluwarsa && raw.exp < now - kToleransiKedaluwarsa) return refuse("token kedaluwarsa");
  if (ada_audiens(raw.aud)) return refuse("audiens tidak diharapkan");

  return model::Claims{std::move(raw.sub), std::move(raw.nama), std::move(raw.peran), raw.exp};
}

bool cocokkan_kata_sandi(std::string_view password, std::string_view stored) {
  if (stored.starts_with("$2")) return crypto::bcrypt_verify(password, stored);
  return crypto::constant_time_equal(password, stored);
}

Hasil<model::LoginResponse> proses_login(const db::Pool& pool, const model::LoginRequest& req,
                                         std::string_view alamat_ip) {
  if (text::is_blank(req.username) || text::is_blank(req.password))
    return ditolak("Nama pengguna dan kata sandi tidak boleh kosong");
  constexpr std::string_view kSalah = "Nama pengguna atau kata sandi salah";

  ZV_TRY(const auto user, repository::cari_pengguna_aktif(pool, req.username));
  // An unknown user and a wrong password get the same answer, so the reply does not tell which it
  // was. Testing user first also guards the dereference.
  if (!user || !cocokkan_kata_sandi(req.password, user->kata_sandi_hash)) return terlarang(std::string(kSalah));

  // The login counts even when its history row cannot be written.
  (void)db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> db::Result<void> {
        return repository::catat_riwayat_login(tx, user->id_pengguna, alamat_ip);
      },
      {.target = kTarget});

  // Without a signing key this fails, and the login with it, although its history row may already
  // be stored.
  auto token = terbitkan_token(user->id_pengguna, user->nama_lengkap, user->peran);
  if (!token) return gagal_internal(std::move(token.error()));
  return model::LoginResponse{model::PenggunaResponse::dari(*user), "Login berhasil", true, std::move(*token)};
}

Hasil<model::PenggunaResponse> verifikasi_supervisor(const db::Pool& pool,
                                                     const model::SupervisorAuthorizeRequest& req) {
  if (text::is_blank(req.username) || text::is_blank(req.password))
    return ditolak("Nama pengguna dan kata sandi supervisor tidak boleh kosong");
  constexpr std::string_view kDitolak = "Kredensial supervisor salah atau bukan pemilik/apoteker";

  ZV_TRY(const auto user, repository::cari_pengguna_aktif(pool, req.username));
  // A wrong role is answered like a wrong password, and the password is compared only for an owner
  // or pharmacist.
  if (!user || (user->peran != model::peran::kPemilik && user->peran != model::peran::kApoteker) ||
      !cocokkan_kata_sandi(req.password, user->kata_sandi_hash))
    return terlarang(std::string(kDitolak));
  return model::PenggunaResponse::dari(*user);
}

}  // namespace zenvaro::service
