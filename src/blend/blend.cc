#include "blend/blend.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "blend/balance.h"
#include "blend/gauge.h"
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

// An addition as printed: whole bar (psi), and nothing for one that is
// negative within the tolerance, never its magnitude: in psi, with air on
// top, that magnitude reaches 4.351 / 0.79 psi, which would print as 6.
// Adding zero turns the -0 that round_bar keeps into 0.
double whole_amount(double addition) {
  return round_bar(std::fmax(addition, 0)) + 0.0;
}

// Bar of each gas to add from the starting pressure, as partial pressures.
Additions additions_from(GasMix target, GasMix start, GasMix top) {
  return additions_from(target.pressure, target, start.pressure, start, top);
}

// With air on top the nitrogen addition is tested, not the air: air down to
// -0.3 / 0.79 bar passes, since its nitrogen is within the tolerance.  Any
// other top gas is tested itself: with one poor in nitrogen a small excess
// of nitrogen is a large amount of top gas.
bool is_fillable(Additions add, GasMix top, double tolerance) {
  return is_fillable(add, tolerance, is_air(top));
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
// least tolerance.  The bound on the starting pressure follows from
// the balances in closed form; the candidates next to it are then checked
// with the very formulas that the plan is printed from, so that rounding in
// the bound cannot let an unfillable plan through.  Returns -1 when no whole
// bar will do.
int highest_fillable_start(GasMix target, GasMix start, GasMix top,
                           double ceiling, double tolerance, double* result) {
  double limit =
      start_limit(target.pressure, target, start, top, tolerance, is_air(top));
  if (std::isnan(limit)) return -1;
  double whole_ceiling = std::floor(ceiling);
  double high = std::fmin(whole_ceiling, std::floor(limit));
  // Counted, not stepped by whole bar: beyond 2^53 bar, s - 1 is s again.
  for (int i = 0; i < 3; ++i) {
    double s = high + 1 - i;
    if (!(s <= whole_ceiling && s >= 0)) continue;
    start.pressure = s + 0.0;  // never -0
    if (is_fillable(additions_from(target, start, top), top, tolerance)) {
      *result = start.pressure;
      return 0;
    }
  }
  return -1;
}

// What printf prints of a running total: %.0f rounds halves to even.
double printed(double total) { return std::nearbyint(total) + 0.0; }

// The whole amounts made to end at the target's whole reading, as real gas
// ends: each reading, in the order filled, no higher than the last, and the
// last gas filling to it.  Each amount is the difference of two printed
// readings, so that the columns add up.  Where the start carries a fraction
// of a half, printf's even rounding can show the total one above; the last
// gas then takes one less, so that no reading passes the target.
void end_at_target(GasMix target, Conditions c, BlendPlan* plan) {
  double last = round_bar(target.pressure) + 0.0;
  bool o2_first = c.o2_first;
  double* order[3] = {o2_first ? &plan->o2 : &plan->he,
                      o2_first ? &plan->he : &plan->o2, &plan->top};
  double total = plan->start;
  for (int k = 0; k < 3; ++k) {
    double amount = *order[k];
    if (k == 2 || printed(total + amount) > last) {
      amount = std::fmax(last - printed(total), 0) + 0.0;
      if (amount > 0 && printed(total + amount) > last) amount -= 1;
    }
    *order[k] = amount;
    total += amount;
  }
}

// The ideal-gas plan, in the unit the pressures were typed in: partial
// pressures add linearly, so the arithmetic is the same in bar and psi.
// The tolerance is -0.3 bar in either, so that the unit typed never decides
// what can be planned: -4.351 psi.
int compute_ideal_blend(GasMix target, GasMix start, Conditions conditions,
                        BlendPlan* plan) {
  GasMix top = conditions.top;
  double tolerance = tolerance_in_unit(conditions);
  start.pressure += 0.0;  // a typed -0 is an empty cylinder, printed as 0
  double typed_pressure = start.pressure;
  Additions add = additions_from(target, start, top);
  if (!is_fillable(add, top, tolerance)) {
    // With air on top, one bleed-down to the pressure at which the worst
    // component comes out right, rounded to whole bar, as a blender would
    // read it off a gauge.
    double p;
    if (is_air(top) && drain_pressure(target, start, add, &p) &&
        start.pressure + 0.5 > p) {
      start.pressure = round_bar(p);
      add = additions_from(target, start, top);
    }
    // That single step can leave another component overfilled or call for a
    // pressure the cylinder cannot be bled to: below zero, or (rounded up
    // from a fractional gauge reading) above what it holds.  Such a plan
    // would be wrong at the fill station, so fall back to the highest
    // pressure that works, or to no plan at all; so does every other top
    // gas at once.
    bool reachable = start.pressure >= 0 && !std::signbit(start.pressure) &&
                     start.pressure <= typed_pressure;
    if (!reachable || !is_fillable(add, top, tolerance)) {
      if (highest_fillable_start(target, start, top, typed_pressure, tolerance,
                                 &start.pressure) < 0)
        return -1;
      add = additions_from(target, start, top);
    }
  }
  plan->start = start.pressure;
  plan->bled = start.pressure != typed_pressure;
  plan->he = whole_amount(add.he);
  plan->o2 = whole_amount(add.o2);
  plan->top = whole_amount(add.top);
  if (conditions.last_at_target) end_at_target(target, conditions, plan);
  return 0;
}

// Real gas is planned only at temperatures that the front end accepts; a
// NaN is none of them.  A top gas must bring nitrogen, or no plan could set
// the nitrogen.
bool is_sound_conditions(Conditions c) {
  bool temperature_ok = !c.real || (c.temperature >= COLDEST_CELSIUS &&
                                    c.temperature <= WARMEST_CELSIUS);
  bool top_ok = std::isfinite(c.top.o2) && std::isfinite(c.top.he) &&
                c.top.o2 >= 0 && c.top.he >= 0 && 1 - c.top.he - c.top.o2 > 0;
  return temperature_ok && top_ok;
}

// The fixed texts of a plan and a top-off; psi readings run to four digits,
// so their fields are one wider and the running totals stay in a column.
// The top gas's name is padded to seven characters, as "air    " is, so the
// totals stay in their column for names up to that long.
struct Texts {
  const char* start;
  const char* he;
  const char* o2;
  const char* top;
  const char* topoff;
};

constexpr Texts BAR_TEXTS = {
    "Start at %3.0f bar   ( =%3.0f)\n",
    "Add %3.0f bar helium (->%3.0f)\n",
    "Add %3.0f bar oxygen (->%3.0f)\n",
    "Add %3.0f bar %-7s(->%3.0f)\n",
    "Topping with %s to %.0f bar gives a %.0f/%.0f@%.0f mix\n",
};

constexpr Texts PSI_TEXTS = {
    "Start at %4.0f psi   ( =%4.0f)\n",
    "Add %4.0f psi helium (->%4.0f)\n",
    "Add %4.0f psi oxygen (->%4.0f)\n",
    "Add %4.0f psi %-7s(->%4.0f)\n",
    "Topping with %s to %.0f psi gives a %.0f/%.0f@%.0f mix\n",
};

// The same texts for a plan or a top-off whose numbers are all whole: %d
// prints such a number as %.0f does, digit for digit and in the same width,
// at a tenth of the cost, and the plan's four lines go out in one call.
struct WholeTexts {
  const char* plan;
  const char* topoff;
  const char* plan_o2_first;  // the plan with its oxygen line first
};

constexpr WholeTexts BAR_WHOLE_TEXTS = {
    "Start at %3d bar   ( =%3d)\n"
    "Add %3d bar helium (->%3d)\n"
    "Add %3d bar oxygen (->%3d)\n"
    "Add %3d bar %-7s(->%3d)\n",
    "Topping with %s to %d bar gives a %d/%d@%d mix\n",
    "Start at %3d bar   ( =%3d)\n"
    "Add %3d bar oxygen (->%3d)\n"
    "Add %3d bar helium (->%3d)\n"
    "Add %3d bar %-7s(->%3d)\n",
};

constexpr WholeTexts PSI_WHOLE_TEXTS = {
    "Start at %4d psi   ( =%4d)\n"
    "Add %4d psi helium (->%4d)\n"
    "Add %4d psi oxygen (->%4d)\n"
    "Add %4d psi %-7s(->%4d)\n",
    "Topping with %s to %d psi gives a %d/%d@%d mix\n",
    "Start at %4d psi   ( =%4d)\n"
    "Add %4d psi oxygen (->%4d)\n"
    "Add %4d psi helium (->%4d)\n"
    "Add %4d psi %-7s(->%4d)\n",
};

const Texts& texts_for(Conditions conditions) {
  return conditions.psi ? PSI_TEXTS : BAR_TEXTS;
}

const WholeTexts& whole_texts_for(Conditions conditions) {
  return conditions.psi ? PSI_WHOLE_TEXTS : BAR_WHOLE_TEXTS;
}

// Whole numbers that an int holds print the same with %d as with %.0f;
// -0 does not (%.0f prints its sign), nor does anything beyond an int.
constexpr double WHOLE_LIMIT = 1e9;

bool is_whole(double x) {
  return x >= -WHOLE_LIMIT && x <= WHOLE_LIMIT && x == std::trunc(x) &&
         !(x == 0 && std::signbit(x));
}

bool are_whole(const double* x, int n) {
  for (int i = 0; i < n; ++i) {
    if (!is_whole(x[i])) return false;
  }
  return true;
}

int as_int(double x) { return static_cast<int>(x); }

// Room for two numbers as %g prints them, a slash and the end.
constexpr int NAME_SIZE = 32;

// The top gas as the plan names it: air, or its percentages as %g prints
// them; adding zero keeps a typed -0 from printing as "-0".
void name_top_gas(GasMix top, char (&name)[NAME_SIZE]) {
  if (is_air(top)) {
    std::snprintf(name, NAME_SIZE, "air");
  } else {
    std::snprintf(name, NAME_SIZE, "%g/%g", top.o2 * 100 + 0.0,
                  top.he * 100 + 0.0);
  }
}

}  // namespace

bool is_fill_input(GasMix target, GasMix start, Conditions conditions) {
  return is_sound_mix(target) && is_sound_mix(start) &&
         is_sound_conditions(conditions) && target.pressure >= 1 &&
         start.pressure <= target.pressure;
}

int compute_blend(GasMix target, GasMix start, Conditions conditions,
                  BlendPlan* plan) {
  if (!is_fill_input(target, start, conditions)) return -1;
  if (conditions.real)
    return compute_real_blend(target, start, conditions, plan);
  return compute_ideal_blend(target, start, conditions, plan);
}

int plan_blend(GasMix target, GasMix start, Conditions conditions,
               std::FILE* out) {
  BlendPlan plan;
  if (compute_blend(target, start, conditions, &plan) < 0) return -1;
  print_plan_lines(plan, conditions, out);
  return 0;
}

void print_plan_lines(const BlendPlan& plan, Conditions conditions,
                      std::FILE* out) {
  const Texts& texts = texts_for(conditions);
  char name[NAME_SIZE];
  name_top_gas(conditions.top, name);
  // The lines follow the order the gases are added in.
  bool o2_first = conditions.o2_first;
  double first = o2_first ? plan.o2 : plan.he;
  double second = o2_first ? plan.he : plan.o2;
  // The running total is carried unrounded; only the printing rounds it.
  double total[4];
  total[0] = plan.start;
  total[1] = total[0] + first;
  total[2] = total[1] + second;
  total[3] = total[2] + plan.top;
  const double numbers[8] = {total[0], total[0], first,    total[1],
                             second,   total[2], plan.top, total[3]};
  if (are_whole(numbers, 8)) {
    const WholeTexts& whole = whole_texts_for(conditions);
    std::fprintf(out, o2_first ? whole.plan_o2_first : whole.plan,
                 as_int(total[0]), as_int(total[0]), as_int(first),
                 as_int(total[1]), as_int(second), as_int(total[2]),
                 as_int(plan.top), name, as_int(total[3]));
    return;
  }
  std::fprintf(out, texts.start, total[0], total[0]);
  std::fprintf(out, o2_first ? texts.o2 : texts.he, first, total[1]);
  std::fprintf(out, o2_first ? texts.he : texts.o2, second, total[2]);
  std::fprintf(out, texts.top, plan.top, name, total[3]);
}

int compute_topoff(GasMix start, double topoff_pressure, Conditions conditions,
                   TopoffMix* mix) {
  if (!std::isfinite(topoff_pressure) || !(topoff_pressure >= 1)) return -1;
  if (!is_sound_mix(start)) return -1;
  if (!is_sound_conditions(conditions)) return -1;
  if (start.pressure > topoff_pressure) return -1;
  if (conditions.real)
    return compute_real_topoff(start, topoff_pressure, conditions, mix);

  // What the cylinder held, diluted, and what the top gas brought.
  GasMix top = conditions.top;
  double added = topoff_pressure - start.pressure;
  double n2_final = ((1 - start.he - start.o2) * start.pressure +
                     added * (1 - top.he - top.o2)) /
                    topoff_pressure;
  double he_final =
      (start.pressure * start.he + added * top.he) / topoff_pressure;
  double o2_final = 1 - he_final - n2_final;
  // A fraction that is zero in decimal terms can come out a hair below it;
  // adding zero turns the -0 that round_bar keeps into 0.
  mix->o2_percent = round_bar(o2_final * 100) + 0.0;
  mix->he_percent = round_bar(he_final * 100) + 0.0;
  mix->pressure = topoff_pressure;
  mix->o2 = o2_final;
  mix->he = he_final;
  return 0;
}

int plan_topoff(GasMix start, double topoff_pressure, Conditions conditions,
                std::FILE* out) {
  TopoffMix mix;
  if (compute_topoff(start, topoff_pressure, conditions, &mix) < 0) return -1;
  print_topoff_line(mix, conditions, out);
  return 0;
}

void print_topoff_line(const TopoffMix& mix, Conditions conditions,
                       std::FILE* out) {
  char name[NAME_SIZE];
  name_top_gas(conditions.top, name);
  // Printed in the mix notation, so that it can be pasted back as a start.
  const double numbers[3] = {mix.pressure, mix.o2_percent, mix.he_percent};
  if (are_whole(numbers, 3)) {
    std::fprintf(out, whole_texts_for(conditions).topoff, name,
                 as_int(mix.pressure), as_int(mix.o2_percent),
                 as_int(mix.he_percent), as_int(mix.pressure));
  } else {
    std::fprintf(out, texts_for(conditions).topoff, name, mix.pressure,
                 mix.o2_percent, mix.he_percent, mix.pressure);
  }
}
