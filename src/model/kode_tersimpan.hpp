// Keys as the database matched them. Text keys compare under the column's collation
// (letter case and trailing blanks aside), so a request may spell a stored key
// otherwise; once matched, rows and C++ comparisons use the stored spelling.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zenvaro::model {

class KodeTersimpan {
 public:
  void catat(std::string diminta, std::string tersimpan) { peta_.insert_or_assign(std::move(diminta), std::move(tersimpan)); }
  // The stored spelling of `diminta`, or `diminta` itself when nothing matched it.
  const std::string& dari(const std::string& diminta) const {
    const auto it = peta_.find(diminta);
    return it == peta_.end() ? diminta : it->second;
  }
  bool cocok(std::string_view diminta) const { return peta_.contains(diminta); }

 private:
  std::map<std::string, std::string, std::less<>> peta_;
};

}  // namespace zenvaro::model
