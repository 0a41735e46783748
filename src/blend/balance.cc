#include "blend/balance.h"

#include <cmath>
#include <limits>

// The top gas brings all of the nitrogen, so its amount follows from the
// nitrogen alone; helium is what is wanted less what the top gas brings,
// and oxygen whatever is left, so the oxygen that the top gas brings is
// counted in the top gas.  With air as the top gas the helium term is zero
// and these are the plain partial-pressure balances, to the last bit.
Additions additions_from(double target_amount, GasMix target,
                         double start_amount, GasMix start, GasMix top) {
  Additions add;
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  double n2_top = 1 - top.he - top.o2;
  add.n2 = target_amount * n2_target - start_amount * n2_start;
  add.top = add.n2 / n2_top;
  add.he =
      target_amount * target.he - start_amount * start.he - add.top * top.he;
  add.o2 = target_amount - start_amount - add.he - add.top;
  return add;
}

bool is_fillable(Additions add, double tolerance, bool test_nitrogen) {
  double third = test_nitrogen ? add.n2 : add.top;
  return std::isfinite(add.he) && std::isfinite(add.o2) &&
         std::isfinite(third) && add.he >= tolerance && add.o2 >= tolerance &&
         third >= tolerance;
}

// Each addition falls or rises linearly with the starting amount s, as
// a - b * s, so each that falls bounds s from above.  One that rises bounds
// it from below; the caller's check of the candidates catches that.
double start_limit(double target_amount, GasMix target, GasMix start,
                   GasMix top, double tolerance, bool test_nitrogen) {
  double t = target_amount;
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  double n2_top = 1 - top.he - top.o2;
  double a_top = t * n2_target / n2_top;
  double b_top = n2_start / n2_top;
  double a_he = t * target.he - a_top * top.he;
  double b_he = start.he - b_top * top.he;
  double a[3] = {a_he, test_nitrogen ? t * n2_target : a_top, t - a_he - a_top};
  double b[3] = {b_he, test_nitrogen ? n2_start : b_top, 1 - b_he - b_top};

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
