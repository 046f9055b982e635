// Money to the cent and base quantities to four decimals, halves away from zero.
//
//   const double ppn = uang::sen(dpp * 0.11);          // what is stored is what was computed
//   const double netto = uang::sen(bruto + pembulatan);  // sums of rounded parts
//   const double dasar = uang::kuantitas(jumlah * faktor);
//
// A double near a half (86.875, or 0.025 which is stored a hair off it) rounds as its
// decimal text reads: the value is first taken to seven decimals below the rounding
// place, which drops the binary noise of a computed amount.
#pragma once

namespace zenvaro::uang {

// Rounded to 10^-desimal, halves away from zero.
double bulatkan(double x, int desimal);

inline double sen(double x) { return bulatkan(x, 2); }
inline double kuantitas(double x) { return bulatkan(x, 4); }

}  // namespace zenvaro::uang
