// A journal entry as callers hand it to the posting.
#pragma once

#include <string>
#include <vector>

namespace zenvaro::model {

struct ItemJurnal {
  std::string kode_akun;
  double debet = 0;
  double kredit = 0;
};

struct JurnalBaru {
  std::string nomor_bukti;
  std::string keterangan;
  std::string id_pengguna;
  std::vector<ItemJurnal> items;  // stored in this order
};

}  // namespace zenvaro::model
