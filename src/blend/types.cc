#include "blend/types.h"

#include <cmath>
#include <cstdio>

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
// blender who works them again from the sheet gets the same numbers; the
// tenth is read back from the very text the printer makes, since a result
// on an exact half of a tenth (66 bar of helium in 160, 41.25 %) rounds to
// even there and no rounding of the fraction times 1000 reproduces that.
int printed_tenths(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", fraction * 100);
  int tenths = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') tenths = tenths * 10 + (*p - '0');
  return text[0] == '-' ? -tenths : tenths;
}

bool is_air(GasMix top) { return top.o2 == AIR.o2 && top.he == AIR.he; }

GasMix empty_cylinder(Conditions conditions) {
  if (conditions.real) return AIR;
  return {0, 0, 0};
}
