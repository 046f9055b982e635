#include "util/uang.hpp"

#include <cmath>

namespace zenvaro::uang {

double bulatkan(double x, int desimal) {
  if (!std::isfinite(x)) return x;
  const double skala = std::pow(10.0, desimal);
  const double y = x * skala;
  // Seven decimals below the rounding place first, so that 2.5000000000000004 and
  // 2.4999999999999996 both read as the half they stand for.
  const double bersih = std::round(y * 1e7) / 1e7;
  return std::round(bersih) / skala;
}

}  // namespace zenvaro::uang
