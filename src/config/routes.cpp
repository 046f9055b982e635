#include "config/routes.hpp"

#include "http/extract.hpp"

namespace zenvaro::config {

http::Response health_handler() { return http::text(http::Status::ok, "Deveva Lumora Backend OK"); }

http::Router bangun_rute() {
  using http::make_handler;
  http::Router r;

  // Users, access control and pharmacy settings (auth and settings routes are added here).

  // Stored uploads: every method, answered by the file service.
  r.uploads("/uploads/*path");
  r.uploads("/uploads");
  r.uploads("/uploads/");

  r.route("/health").get(make_handler(&health_handler, /*blocking=*/false));
  return r;
}

}  // namespace zenvaro::config
