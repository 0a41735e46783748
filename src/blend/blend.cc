#include "blend/blend.h"

#include <cfloat>
#include <cmath>

#include "blend/balance.h"
#include "blend/real.h"

namespace {

// Each fraction was rounded once on its way from percent, and their sum once
// more, so a mix whose percentages add up to exactly 100 can come out a few
// units in the last place above 1.  Three roundings stay below two units.
constexpr double MIX_SUM_LIMIT = 1.0 + 4 * DBL_EPSILON;

bool is_sound_mix(GasMix mix) {
  return std::isfinite(mix.o2) && std::isfinite(mix.he) &&
         std::isfinite(mix.pressure) && mix.o2 >= 0 && mix.he >= 0 &&
         mix.pressure >= 0 && mix.o2 + mix.he <= MIX_SUM_LIMIT;
}

// Bar of each gas to add from the starting pressure, as partial pressures.
Additions additions_from(GasMix target, GasMix start) {
  return additions_from(target.pressure, target, start.pressure, start);
}

// The nitrogen addition is tested, not the air: air down to -0.3 / 0.79 bar
// passes, since its nitrogen is within the tolerance.
bool is_fillable(Additions add) {
  return is_fillable(add, DRAIN_TOLERANCE, true);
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
// least DRAIN_TOLERANCE.  The bound on the starting pressure follows from
// the balances in closed form; the candidates next to it are then checked
// with the very formulas that the plan is printed from, so that rounding in
// the bound cannot let an unfillable plan through.  Returns -1 when no whole
// bar will do.
int highest_fillable_start(GasMix target, GasMix start, double ceiling,
                           double* result) {
  double limit =
      start_limit(target.pressure, target, start, DRAIN_TOLERANCE, true);
  if (std::isnan(limit)) return -1;
  double top = std::floor(ceiling);
  double high = std::fmin(top, std::floor(limit));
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

// The ideal-gas plan, in the unit the pressures were typed in: partial
// pressures add linearly, so the arithmetic is the same in bar and psi.
int compute_ideal_blend(GasMix target, GasMix start, BlendPlan* plan) {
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

// Real gas is planned only at temperatures that the front end accepts; a
// NaN is none of them.
bool is_sound_conditions(Conditions conditions) {
  return !conditions.real || (conditions.temperature >= COLDEST_CELSIUS &&
                              conditions.temperature <= WARMEST_CELSIUS);
}

// The fixed texts of a plan and a top-off; psi readings run to four digits,
// so their fields are one wider and the running totals stay in a column.
struct Texts {
  const char* start;
  const char* he;
  const char* o2;
  const char* air;
  const char* topoff;
};

constexpr Texts BAR_TEXTS = {
    "Start at %3.0f bar   ( =%3.0f)\n",
    "Add %3.0f bar helium (->%3.0f)\n",
    "Add %3.0f bar oxygen (->%3.0f)\n",
    "Add %3.0f bar air    (->%3.0f)\n",
    "Topping with air to %.0f bar gives a %.0f/%.0f@%.0f mix\n",
};

constexpr Texts PSI_TEXTS = {
    "Start at %4.0f psi   ( =%4.0f)\n",
    "Add %4.0f psi helium (->%4.0f)\n",
    "Add %4.0f psi oxygen (->%4.0f)\n",
    "Add %4.0f psi air    (->%4.0f)\n",
    "Topping with air to %.0f psi gives a %.0f/%.0f@%.0f mix\n",
};

const Texts& texts_for(Conditions conditions) {
  return conditions.psi ? PSI_TEXTS : BAR_TEXTS;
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

GasMix empty_cylinder(Conditions conditions) {
  if (conditions.real) return {1 - AIR_N2, 0, 0};
  return {0, 0, 0};
}

int compute_blend(GasMix target, GasMix start, Conditions conditions,
                  BlendPlan* plan) {
  if (!is_sound_mix(target) || !is_sound_mix(start)) return -1;
  if (!is_sound_conditions(conditions)) return -1;
  if (!(target.pressure >= 1)) return -1;
  if (start.pressure > target.pressure) return -1;
  if (conditions.real)
    return compute_real_blend(target, start, conditions, plan);
  return compute_ideal_blend(target, start, plan);
}

int plan_blend(GasMix target, GasMix start, Conditions conditions,
               std::FILE* out) {
  BlendPlan plan;
  if (compute_blend(target, start, conditions, &plan) < 0) return -1;
  const Texts& texts = texts_for(conditions);
  // The running total is carried unrounded; only the printing rounds it.
  double total = plan.start;
  std::fprintf(out, texts.start, total, total);
  total += plan.he;
  std::fprintf(out, texts.he, plan.he, total);
  total += plan.o2;
  std::fprintf(out, texts.o2, plan.o2, total);
  total += plan.air;
  std::fprintf(out, texts.air, plan.air, total);
  return 0;
}

int compute_topoff(GasMix start, double topoff_pressure, Conditions conditions,
                   TopoffMix* mix) {
  if (!std::isfinite(topoff_pressure) || !(topoff_pressure >= 1)) return -1;
  if (!is_sound_mix(start)) return -1;
  if (!is_sound_conditions(conditions)) return -1;
  if (start.pressure > topoff_pressure) return -1;
  if (conditions.real)
    return compute_real_topoff(start, topoff_pressure, conditions, mix);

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

int plan_topoff(GasMix start, double topoff_pressure, Conditions conditions,
                std::FILE* out) {
  TopoffMix mix;
  if (compute_topoff(start, topoff_pressure, conditions, &mix) < 0) return -1;
  // Printed in the mix notation, so that it can be pasted back as a start.
  std::fprintf(out, texts_for(conditions).topoff, mix.pressure, mix.o2_percent,
               mix.he_percent, mix.pressure);
  return 0;
}
