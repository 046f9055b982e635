/*
 * Turns drug and batch answers into JSON through json_out, as a returned value or straight into
 * the caller's string.
 */
#include "model/obat.hpp"

#include "http/json_writer.hpp"

namespace zenvaro::model {

nlohmann::json tulis_batch(const BatchObatResponse& batch) { return json_out::nilai(batch); }

nlohmann::json tulis_daftar_obat(const std::vector<ObatResponse>& daftar) { return json_out::nilai(daftar); }

void tulis_daftar_obat(std::string& out, const std::vector<ObatResponse>& daftar) { json_out::tulis(out, daftar); }

}  // namespace zenvaro::model
