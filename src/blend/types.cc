#include "blend/types.h"

#include <cmath>

double round_bar(double x) {
  if (x >= 0) {
    double u = std::ceil(x);
    return u - x > 0.5 ? u - 1 : u;
  }
  double m = -x;
  double u = std::ceil(m);
  return -(u - m > 0.5 ? u - 1 : u);
}

// printf rounds the exact value of the double it is given, halves to even,
// where rounding the product fraction * 1000 would round a product that is
// already a last bit off: 7.45 % typed prints as 7.4 but its product comes
// to 74.5 exactly.  The products with 10 are taken exactly by fma, whose
// one rounding keeps the sign of a difference, so each comparison below is
// the exact one.
double printed_tenths(double fraction) {
  double percent = fraction * 100 + 0.0;
  double below = std::floor(percent * 10);
  if (std::fma(percent, 10, -below) < 0) {
    below -= 1;
  } else if (std::fma(percent, 10, -(below + 1)) >= 0) {
    below += 1;
  }
  double from_half = std::fma(percent, 10, -(below + 0.5));
  if (from_half > 0) return below + 1;
  if (from_half < 0) return below;
  return std::fmod(below, 2) == 0 ? below : below + 1;
}

bool is_air(GasMix top) { return top.o2 == AIR.o2 && top.he == AIR.he; }

GasMix empty_cylinder(Conditions conditions) {
  if (conditions.real) return AIR;
  return {0, 0, 0};
}
