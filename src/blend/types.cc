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

// The label's figures are taken from a result as it is printed, so that a
// blender who works them again from the sheet gets the same numbers.  The
// printers show %.1f of the percentage, which rounds the double's exact
// value, and an exact half to even: 66 bar of helium in 160 is 41.25 %
// and prints 41.2, where rounding the fraction times 1000 would give 41.3.
// Here the exact value ten times the percentage is scaled + error, the
// error exactly from fma; scaled - tenths is exact too, and only when it is
// a half can the error move the nearest whole number.
int printed_tenths(double fraction) {
  double percent = fraction * 100;
  double scaled = percent * 10;
  double error = std::fma(percent, 10, -scaled);
  double tenths = std::nearbyint(scaled);
  double off = scaled - tenths;
  if (off == 0.5 && error > 0) tenths += 1;
  if (off == -0.5 && error < 0) tenths -= 1;
  return static_cast<int>(tenths);
}

bool is_air(GasMix top) { return top.o2 == AIR.o2 && top.he == AIR.he; }

GasMix empty_cylinder(Conditions conditions) {
  if (conditions.real) return AIR;
  return {0, 0, 0};
}
