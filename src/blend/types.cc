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

bool is_air(GasMix top) { return top.o2 == AIR.o2 && top.he == AIR.he; }

GasMix empty_cylinder(Conditions conditions) {
  if (conditions.real) return AIR;
  return {0, 0, 0};
}
