#include "blend/balance.h"

#include <cmath>
#include <limits>

// Oxygen is whatever is left after helium and air, so the 21 percent of
// oxygen that the air brings is counted in the air.
Additions additions_from(double target_amount, GasMix target,
                         double start_amount, GasMix start) {
  Additions add;
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  add.he = target_amount * target.he - start_amount * start.he;
  add.n2 = target_amount * n2_target - start_amount * n2_start;
  add.air = add.n2 / AIR_N2;
  add.o2 = target_amount - start_amount - add.he - add.air;
  return add;
}

bool is_fillable(Additions add, double tolerance, bool test_nitrogen) {
  double third = test_nitrogen ? add.n2 : add.air;
  return std::isfinite(add.he) && std::isfinite(add.o2) &&
         std::isfinite(third) && add.he >= tolerance && add.o2 >= tolerance &&
         third >= tolerance;
}

// Each addition falls or rises linearly with the starting amount s, as
// a - b * s, so each that falls bounds s from above.  One that rises bounds
// it from below; the caller's check of the candidates catches that.
double start_limit(double target_amount, GasMix target, GasMix start,
                   double tolerance, bool test_nitrogen) {
  double t = target_amount;
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  double third_target = test_nitrogen ? t * n2_target : t * n2_target / AIR_N2;
  double third_start = test_nitrogen ? n2_start : n2_start / AIR_N2;
  double a[3] = {t * target.he, third_target,
                 t - t * target.he - t * n2_target / AIR_N2};
  double b[3] = {start.he, third_start, 1 - start.he - n2_start / AIR_N2};

  double limit = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    double margin = a[i] - tolerance;
    if (b[i] > 0) {
      limit = std::fmin(limit, margin / b[i]);
    } else if (b[i] == 0 && margin < 0) {
      return std::numeric_limits<double>::quiet_NaN();
    }
  }
  return limit;
}
