#include "blend/blend.h"

#include <cfloat>
#include <cmath>

namespace {

// Each fraction was rounded once on its way from percent, and their sum once
// more, so a mix whose percentages add up to exactly 100 can come out a few
// units in the last place above 1.  Three roundings stay below two units.
constexpr double MIX_SUM_LIMIT = 1.0 + 4 * DBL_EPSILON;

// Bar of each component to add, all from one starting pressure.
struct Additions {
  double he;
  double n2;
  double air;
  double o2;
};

bool is_sound_mix(GasMix mix) {
  return std::isfinite(mix.o2) && std::isfinite(mix.he) &&
         std::isfinite(mix.pressure) && mix.o2 >= 0 && mix.he >= 0 &&
         mix.pressure >= 0 && mix.o2 + mix.he <= MIX_SUM_LIMIT;
}

// Oxygen is whatever pressure rise is left after helium and air, so the 21
// percent of oxygen that the air brings is counted in the air.
Additions additions_from(GasMix target, GasMix start) {
  Additions add;
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  add.he = target.pressure * target.he - start.pressure * start.he;
  add.n2 = target.pressure * n2_target - start.pressure * n2_start;
  add.air = add.n2 / AIR_N2;
  add.o2 = target.pressure - start.pressure - add.he - add.air;
  return add;
}

// The nitrogen addition is tested, not the air: air down to -0.3 / 0.79 bar
// passes, since its nitrogen is within the tolerance.
bool is_fillable(Additions add) {
  return std::isfinite(add.he) && std::isfinite(add.o2) &&
         std::isfinite(add.n2) && add.he >= DRAIN_TOLERANCE &&
         add.o2 >= DRAIN_TOLERANCE && add.n2 >= DRAIN_TOLERANCE;
}

// The starting pressure at which the most negative addition would be zero.
// Nitrogen wins every tie and oxygen wins a tie with helium.  Returns false
// when the formula would divide by zero: such a residual mix cannot be bled
// into shape for that component, and the caller looks further.
bool drain_pressure(GasMix target, GasMix start, Additions add, double* p) {
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  double numerator;
  double divisor;
  if (add.he < add.o2 && add.he < add.n2) {
    numerator = target.pressure * target.he;
    divisor = start.he;
  } else if (add.o2 < add.n2) {
    // The share of a mix that is oxygen beyond what comes with its nitrogen
    // when that nitrogen is added as air.
    numerator = target.pressure * (1 - n2_target / AIR_N2 - target.he);
    divisor = 1 - n2_start / AIR_N2 - start.he;
  } else {
    numerator = target.pressure * n2_target;
    divisor = n2_start;
  }
  if (divisor == 0) return false;
  *p = numerator / divisor;
  return true;
}

// The highest whole bar from 0 up to ceiling at which every addition is at
// least DRAIN_TOLERANCE.  Each addition falls or rises linearly with the
// starting pressure s, as a - b * s, so the bounds follow in closed form; the
// candidates next to the bound are then checked with the very formulas that
// the plan is printed from, so that rounding in the bounds cannot let an
// unfillable plan through.  Returns -1 when no whole bar will do.
int highest_fillable_start(GasMix target, GasMix start, double ceiling,
                           double* result) {
  double n2_target = 1 - target.he - target.o2;
  double n2_start = 1 - start.he - start.o2;
  double t = target.pressure;
  double a[3] = {t * target.he, t * n2_target,
                 t - t * target.he - t * n2_target / AIR_N2};
  double b[3] = {start.he, n2_start, 1 - start.he - n2_start / AIR_N2};

  double top = std::floor(ceiling);
  double high = top;
  for (int i = 0; i < 3; ++i) {
    double margin = a[i] - DRAIN_TOLERANCE;
    if (b[i] > 0) {
      high = std::fmin(high, std::floor(margin / b[i]));
    } else if (b[i] == 0 && margin < 0) {
      return -1;
    }
  }
  // Counted, not stepped by whole bar: beyond 2^53 bar, s - 1 is s again.
  for (int i = 0; i < 3; ++i) {
    double s = high + 1 - i;
    if (!(s <= top && s >= 0)) continue;
    start.pressure = s + 0.0;  // never -0
    if (is_fillable(additions_from(target, start))) {
      *result = start.pressure;
      return 0;
    }
  }
  return -1;
}

}  // namespace

double round_bar(double x) {
  if (x >= 0) {
    double u = std::ceil(x);
    return u - x > 0.5 ? u - 1 : u;
  }
  double m = -x;
  double u = std::ceil(m);
  return -(u - m > 0.5 ? u - 1 : u);
}

int compute_blend(GasMix target, GasMix start, BlendPlan* plan) {
  if (!is_sound_mix(target) || !is_sound_mix(start)) return -1;
  if (!(target.pressure >= 1)) return -1;
  if (start.pressure > target.pressure) return -1;

  start.pressure += 0.0;  // a typed -0 is an empty cylinder, printed as 0
  double typed_pressure = start.pressure;
  Additions add = additions_from(target, start);
  if (!is_fillable(add)) {
    // One bleed-down to the pressure at which the worst component comes out
    // right, rounded to whole bar, as a blender would read it off a gauge.
    double p;
    if (drain_pressure(target, start, add, &p) && start.pressure + 0.5 > p) {
      start.pressure = round_bar(p);
      add = additions_from(target, start);
    }
    // That single step can leave another component overfilled or call for a
    // pressure the cylinder cannot be bled to: below zero, or (rounded up
    // from a fractional gauge reading) above what it holds.  Such a plan
    // would be wrong at the fill station, so fall back to the highest
    // pressure that works, or to no plan at all.
    bool reachable = start.pressure >= 0 && !std::signbit(start.pressure) &&
                     start.pressure <= typed_pressure;
    if (!reachable || !is_fillable(add)) {
      if (highest_fillable_start(target, start, typed_pressure,
                                 &start.pressure) < 0)
        return -1;
      add = additions_from(target, start);
    }
  }
  // An addition between DRAIN_TOLERANCE and 0 prints as 0, never as -0.
  plan->start = start.pressure;
  plan->he = round_bar(std::fabs(add.he));
  plan->o2 = round_bar(std::fabs(add.o2));
  plan->air = round_bar(std::fabs(add.air));
  return 0;
}

int plan_blend(GasMix target, GasMix start, std::FILE* out) {
  BlendPlan plan;
  if (compute_blend(target, start, &plan) < 0) return -1;
  // The running total is carried unrounded; only the printing rounds it.
  double total = plan.start;
  std::fprintf(out, "Start at %3.0f bar   ( =%3.0f)\n", total, total);
  total += plan.he;
  std::fprintf(out, "Add %3.0f bar helium (->%3.0f)\n", plan.he, total);
  total += plan.o2;
  std::fprintf(out, "Add %3.0f bar oxygen (->%3.0f)\n", plan.o2, total);
  total += plan.air;
  std::fprintf(out, "Add %3.0f bar air    (->%3.0f)\n", plan.air, total);
  return 0;
}

int compute_topoff(GasMix start, double topoff_pressure, TopoffMix* mix) {
  if (!std::isfinite(topoff_pressure) || !(topoff_pressure >= 1)) return -1;
  if (!is_sound_mix(start)) return -1;
  if (start.pressure > topoff_pressure) return -1;

  double n2_final = ((1 - start.he - start.o2) * start.pressure +
                     (topoff_pressure - start.pressure) * AIR_N2) /
                    topoff_pressure;
  double he_final = start.pressure * start.he / topoff_pressure;
  double o2_final = 1 - he_final - n2_final;
  // A fraction that is zero in decimal terms can come out a hair below it;
  // adding zero turns the -0 that round_bar keeps into 0.
  mix->o2_percent = round_bar(o2_final * 100) + 0.0;
  mix->he_percent = round_bar(he_final * 100) + 0.0;
  mix->pressure = topoff_pressure;
  return 0;
}

int plan_topoff(GasMix start, double topoff_pressure, std::FILE* out) {
  TopoffMix mix;
  if (compute_topoff(start, topoff_pressure, &mix) < 0) return -1;
  // Printed in the mix notation, so that it can be pasted back as a start.
  std::fprintf(out, "Topping with air to %.0f bar gives a %.0f/%.0f@%.0f mix\n",
               mix.pressure, mix.o2_percent, mix.he_percent, mix.pressure);
  return 0;
}
