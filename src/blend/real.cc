#include "blend/real.h"

#include <cmath>

#include "blend/balance.h"
#include "blend/gauge.h"
#include "gas/gerg.h"

namespace {

// Adding gas until the gauge reads a pressure is a root of the pressure in
// the amount added.  A secant step, kept inside the bracket of amounts known
// to be too little and too much, converges in a handful of evaluations from
// a good guess and in a dozen from a poor one; a fill that needs more is
// refused.  The residual is relative to the absolute pressure, some hundred
// times the equation's own rounding.  Choosing between readings compares
// mixes that differ by a thousandth or more, so there a residual of 1e-9,
// a millionth of a bar-eq in the mix, decides the same at half the cost.
constexpr int FILL_STEPS = 40;
constexpr double FILL_TOLERANCE = 1e-12;
constexpr double CHOICE_TOLERANCE = 1e-9;

// Where the slope along the gas added is known to a few thousandths, a step
// from a residual below 1e-7 lands within the choice's tolerance, so there
// that step is taken without evaluating where it lands.
constexpr double PREDICTED_TOLERANCE = 1e-7;

// A secant through two evaluated amounts near the answer has the slope
// there to within about the relative residual of the farther one (the
// pressure's curvature in the amount is of the order of its slope over
// the amount), so its step lands within about the product of the two
// relative residuals.  Below the choice's tolerance, the step is taken
// without evaluating where it lands: in a choice, a follow then takes two
// evaluations, never three.
constexpr double SECANT_TOLERANCE = CHOICE_TOLERANCE;

// A finite difference along the gas added, this fraction of the moles
// held: its truncation and its rounding are both some 1e-9 of the slope.
constexpr double DIRECTION_STEP = 1e-7;

// A gauge shows whole readings, so a cylinder that reads up to half a unit
// above the reading that a step fills to shows that reading already: the
// blender adds nothing.
constexpr double GAUGE_ROUNDING = 0.5;

int density_at_reading(Gauge g, double reading, GasMix mix, double* density) {
  double kpa = absolute_kpa(g, reading);
  if (!(kpa > 0) || !within_model(g, reading)) return -1;
  return density_at(g.kelvin, kpa, composition_of(mix), density);
}

Moles moles_of(GasMix mix, double density) {
  return {density * mix.o2, density * mix.he, density * (1 - mix.he - mix.o2)};
}

Moles plus(Moles m, double amount, GasMix gas) {
  m.o2 += amount * gas.o2;
  m.he += amount * gas.he;
  m.n2 += amount * (1 - gas.he - gas.o2);
  return m;
}

Composition fractions_of(Moles m) {
  double total = total_of(m);
  return {m.o2 / total, m.he / total, m.n2 / total};
}

// The pressure in a cylinder and its slope against the total moles at a
// fixed mix; an empty one is at zero with the ideal gas's slope.
PressureSlope state_of(Gauge g, Moles m) {
  double total = total_of(m);
  if (total == 0) return {0, GAS_CONSTANT * g.kelvin};
  return pressure_and_slope(g.kelvin, total, fractions_of(m));
}

// The pressure in a cylinder alone, a fifth cheaper than with its slope.
double pressure_of(Gauge g, Moles m) {
  double total = total_of(m);
  if (total == 0) return 0;
  return pressure_kpa(g.kelvin, total, fractions_of(m));
}

// An amount of gas added to a base and the state that it gives; slope as in
// PressureSlope, or in a choice the slope along the gas added.
struct Point {
  double amount;
  double pressure;
  double slope;
};

// How closely a fill is solved: the residual relative to the pressure, and
// for choosing between readings, the slope of the pressure along the gas
// added near the answer (0 when none is known), with which a step from a
// small residual is taken unseen.
struct Solve {
  double tolerance;
  double direction;
};

constexpr Solve EXACT_FILL = {FILL_TOLERANCE, 0};

// The amount of gas that brings base to kpa, from a point evaluated already
// (below or above) and a guess.  The base's own pressure is below kpa.
int fill_amount(Gauge g, Moles base, GasMix gas, double kpa, Point known,
                double guess, Solve how, Point* result) {
  double tolerance = how.tolerance * kpa;
  bool directed = how.direction > 0;
  double low = 0;
  double high = HUGE_VAL;
  Point last = known;
  double residual = known.pressure - kpa;
  if (std::fabs(residual) <= tolerance) {
    *result = known;
    return 0;
  }
  if (residual < 0) {
    low = known.amount;
  } else {
    high = known.amount;
  }
  double a = guess;
  if (!(a > low && a < high))  // Newton at a fixed mix
    a = known.amount - residual / (directed ? how.direction : known.slope);
  for (int step = 0; step < FILL_STEPS; ++step) {
    if (!(a > low && a < high)) {
      // Neither step landed inside the bracket: halve it, or double the
      // amount while no amount is known to be too much.
      a = std::isinf(high) ? 2 * std::fmax(low, last.amount) + 1e-9
                           : low + (high - low) / 2;
    }
    // In a choice, the slope along the gas stands in for the slope at a
    // fixed mix, which is not needed there.
    PressureSlope s =
        directed
            ? PressureSlope{pressure_of(g, plus(base, a, gas)), how.direction}
            : state_of(g, plus(base, a, gas));
    if (!std::isfinite(s.pressure) || !(s.slope > 0)) return -1;
    Point now = {a, s.pressure, s.slope};
    double f = s.pressure - kpa;
    if (std::fabs(f) <= tolerance) {
      *result = now;
      return 0;
    }
    if (f < 0) {
      low = a;
    } else {
      high = a;
    }
    // Down to the last bits of the amount, the pressure cannot come closer.
    if (!std::isinf(high) && high - low <= 1e-15 * high) {
      *result = now;
      return 0;
    }
    // A secant through the known point far below is no better than the
    // slope along the gas, where that is known.
    double f_last = last.pressure - kpa;
    bool secant = !(f == f_last || (directed && step == 0));
    double next = secant ? a - f * (a - last.amount) / (f - f_last) : HUGE_VAL;
    if (!(next > low && next < high)) {
      next = a - f / (directed ? how.direction : s.slope);
      secant = false;
    }
    bool predicted = std::fabs(f) <= PREDICTED_TOLERANCE * kpa ||
                     (secant && std::fabs(f) * std::fabs(f_last) <=
                                    SECANT_TOLERANCE * kpa * kpa);
    if (directed && predicted && next > low && next < high) {
      *result = {next, kpa, s.slope};
      return 0;
    }
    last = now;
    a = next;
  }
  return -1;
}

// A cylinder on its way through a plan: what it holds, and its state.
struct Cylinder {
  Moles m;
  double pressure;  // kPa, absolute
  double slope;     // as in Point
};

// Fills *c with gas to kpa from a guess of the amount; nothing when it holds
// that much already, and -1 when it holds more than the gauge can hide.
int fill_cylinder(Gauge g, Cylinder* c, GasMix gas, double kpa, double guess,
                  Solve how) {
  if (c->pressure >= kpa) {
    double over = reading_at(g, c->pressure) - reading_at(g, kpa);
    return over <= GAUGE_ROUNDING ? 0 : -1;
  }
  Point done;
  if (fill_amount(g, c->m, gas, kpa, {0, c->pressure, c->slope}, guess, how,
                  &done) < 0)
    return -1;
  *c = {plus(c->m, done.amount, gas), done.pressure, done.slope};
  return 0;
}

// The density of the starting mix at a reading, searched as density_at
// searches it, from the second virial coefficient, with the mixture solved
// once for every reading of the start.  A search from a closer guess would
// take fewer steps but end a last bit away, which can tip an unrounded
// reading that lies on an exact half to the other whole one.
int start_density(Gauge g, const GergMixture& mixture, double reading,
                  double* density) {
  double kpa = absolute_kpa(g, reading);
  if (!(kpa > 0) || !within_model(g, reading)) return -1;
  return mixture_density(mixture, kpa, -1, density);
}

// The highest whole reading from 0 up to ceiling at which every addition
// passes.  The moles of starting gas rise with its pressure, so the limit
// that the balances put on those moles is, through the pressure function,
// a limit on the reading; the candidates next to it are then checked with
// the very functions the plan is printed from.  Only a limit below what the
// cylinder holds at the ceiling is turned into a reading, so the equation
// is never asked about a density beyond the fill's.  held is the density at
// the ceiling, solved already.
int highest_start(Gauge g, const GergMixture& mixture, double wanted,
                  GasMix target, GasMix start, GasMix top, double ceiling,
                  double held, double tolerance, double* reading,
                  double* density) {
  double limit = start_limit(wanted, target, start, top, tolerance, false);
  if (std::isnan(limit)) return -1;
  double whole_ceiling = std::floor(ceiling);
  double at_top = held;
  if (whole_ceiling != ceiling &&
      start_density(g, mixture, whole_ceiling, &at_top) < 0)
    return -1;
  double high = whole_ceiling;
  if (limit < at_top) {
    if (!(limit > 0)) return -1;  // even an empty cylinder holds too much
    double kpa = mixture_pressure_and_slope(mixture, limit).pressure;
    high = std::fmin(whole_ceiling, std::floor(reading_at(g, kpa)));
  }
  for (int i = 0; i < 3; ++i) {
    double r = high + 1 - i + 0.0;  // never -0
    if (!(r <= whole_ceiling && r >= 0)) continue;
    double n = at_top;
    if (r != whole_ceiling && start_density(g, mixture, r, &n) < 0) continue;
    Additions add = additions_from(wanted, target, n, start, top);
    if (is_fillable(add, tolerance, false)) {
      *reading = r;
      *density = n;
      return 0;
    }
  }
  return -1;
}

constexpr GasMix HELIUM = {0, 1, 0};
constexpr GasMix OXYGEN = {1, 0, 0};

// The gauge after each addition of the unrounded plan, in the order the
// gases are added: where the readings would be if gauges showed every
// digit.
struct Exact {
  Cylinder after[3];
  double direction[3];  // the slope there along the gas just added
};

// How far a cylinder's mix is from the target's: the largest difference in
// oxygen, helium or nitrogen, as a fraction.  Times the target's absolute
// pressure it is the miss in bar of partial pressure, so for one target
// the smaller is the closer.
double mix_miss(Moles m, GasMix target) {
  Composition x = fractions_of(m);
  return std::fmax(std::fabs(x.o2 - target.o2),
                   std::fmax(std::fabs(x.he - target.he),
                             std::fabs(x.n2 - (1 - target.he - target.o2))));
}

// A guess of the amount that brings c to kpa, from a state of the unrounded
// plan close to kpa: its total moles, moved along the gas's slope there,
// less what c holds.
double guess_from(const Cylinder& close, double direction, const Cylinder& c,
                  double kpa) {
  return total_of(close.m) + (kpa - close.pressure) / direction - total_of(c.m);
}

// Fills c with the i-th gas added (the top gas last) from the
// reading `from` until the gauge shows `reading`, solved as closely as
// choosing between readings needs, from a guess by the unrounded plan's
// state after that step.  A step whose printed amount is 0 adds nothing,
// even where the cylinder holds a typed start a little below its printed
// reading: the blender leaves that valve shut.
int follow_step(Gauge g, Cylinder* c, const Exact& exact, int i, GasMix gas,
                double from, double reading) {
  if (reading == from) return 0;
  double kpa = absolute_kpa(g, reading);
  double guess = guess_from(exact.after[i], exact.direction[i], *c, kpa);
  return fill_cylinder(g, c, gas, kpa, guess,
                       {CHOICE_TOLERANCE, exact.direction[i]});
}

// A whole reading kept from floor_reading up to ceiling_reading; a hair
// below zero rounds to -0, and fmax may keep either zero, so adding zero
// makes every one of them +0.
double whole_between(double reading, double floor_reading,
                     double ceiling_reading) {
  return std::fmin(std::fmax(reading, floor_reading), ceiling_reading) + 0.0;
}

// True when one of the first n readings is r.
bool is_among(double r, const double (&readings)[3], int n) {
  for (int k = 0; k < n; ++k) {
    if (readings[k] == r) return true;
  }
  return false;
}

}  // namespace

int moles_at_reading(GasMix mix, double reading, Conditions conditions,
                     Moles* m) {
  double density;
  if (density_at_reading(gauge_of(conditions), reading, mix, &density) < 0)
    return -1;
  *m = moles_of(mix, density);
  return 0;
}

int reading_of_moles(Moles m, Conditions conditions, double* reading) {
  Gauge g = gauge_of(conditions);
  double r = reading_at(g, state_of(g, m).pressure);
  if (!std::isfinite(r)) return -1;
  *reading = r;
  return 0;
}

int fill_to_reading(Moles* m, GasMix gas, double reading,
                    Conditions conditions) {
  Gauge g = gauge_of(conditions);
  double kpa = absolute_kpa(g, reading);
  if (!(kpa > 0) || !within_model(g, reading)) return -1;
  PressureSlope s = state_of(g, *m);
  if (!std::isfinite(s.pressure) || !(s.slope > 0)) return -1;
  Cylinder c = {*m, s.pressure, s.slope};
  // No guess: the first step is Newton's at the cylinder's own mix.
  if (fill_cylinder(g, &c, gas, kpa, -1, EXACT_FILL) < 0) return -1;
  *m = c.m;
  return 0;
}

int real_fill_start(GasMix target, GasMix start, Conditions conditions,
                    RealStart* out) {
  Gauge g = gauge_of(conditions);
  if (!within_model(g, target.pressure)) return -1;
  double tolerance = tolerance_in_moles(g);
  double wanted;
  double held;
  GergMixture start_mixture = gerg_mixture(g.kelvin, composition_of(start));
  if (density_at_reading(g, target.pressure, target, &wanted) < 0 ||
      start_density(g, start_mixture, start.pressure, &held) < 0)
    return -1;

  // Every amount is tested itself, the top gas's too, air or not.
  GasMix top = conditions.top;
  double reading = start.pressure;
  Additions add = additions_from(wanted, target, held, start, top);
  bool bled = !is_fillable(add, tolerance, false);
  if (bled &&
      highest_start(g, start_mixture, wanted, target, start, top,
                    start.pressure, held, tolerance, &reading, &held) < 0)
    return -1;
  *out = {reading, bled, wanted, held};
  return 0;
}

int compute_real_blend(GasMix target, GasMix start, Conditions conditions,
                       BlendPlan* plan) {
  Gauge g = gauge_of(conditions);
  RealStart begin;
  if (real_fill_start(target, start, conditions, &begin) < 0) return -1;
  double wanted = begin.wanted;
  double held = begin.held;
  double start_reading = begin.reading;
  plan->bled = begin.bled;
  GasMix top = conditions.top;
  Additions add = additions_from(wanted, target, held, start, top);

  // Follow the unrounded plan: an addition within the tolerance below zero
  // adds nothing.
  // The choice needs pressures and the slopes along the gases, never the
  // slope at a fixed mix; a cylinder's slope is the one along its gas.
  // The amounts in moles do not depend on the order; the readings do.
  Moles m = moles_of(start, held);
  Exact exact;
  bool o2_first = conditions.o2_first;
  const GasMix gas[3] = {o2_first ? OXYGEN : HELIUM, o2_first ? HELIUM : OXYGEN,
                         top};
  const double amount[3] = {o2_first ? add.o2 : add.he,
                            o2_first ? add.he : add.o2, add.top};
  double unrounded[3];
  for (int i = 0; i < 3; ++i) {
    m = plus(m, std::fmax(amount[i], 0), gas[i]);
    double pressure = pressure_of(g, m);
    unrounded[i] = reading_at(g, pressure);
    double h = DIRECTION_STEP * total_of(m);
    exact.direction[i] = (pressure_of(g, plus(m, h, gas[i])) - pressure) / h;
    if (!std::isfinite(unrounded[i]) || !(exact.direction[i] > 0)) return -1;
    exact.after[i] = {m, pressure, exact.direction[i]};
  }
  // The start holds the pressure that its density was solved for: Newton's
  // last step was below 1e-9 of the density, so the density it gave is
  // some 1e-18 off, and its pressure need not be evaluated.
  Cylinder from = {moles_of(start, held), absolute_kpa(g, start_reading),
                   exact.direction[0]};

  // Whole readings, each at least the one before, so that every printed
  // amount is the difference of two readings and the columns add up.  The
  // final one is the target's, rounded, always: the unrounded plan ends
  // above it where an addition within the tolerance below zero adds
  // nothing, and there the top gas still fills to the target and the mix
  // absorbs the difference, so no reading before it may exceed it.  The
  // readings after the first and the second gas (helium and oxygen, or
  // oxygen and helium) are each the whole one just below or just above the
  // unrounded, which ever of the (at most four) plans ends closest to the
  // target when followed.  Nearest rounding goes first, so that it wins a
  // tie.
  double r0 = round_bar(start_reading) + 0.0;
  double r3 = round_bar(target.pressure) + 0.0;
  double best[3] = {0, 0, 0};
  double best_miss = HUGE_VAL;
  double first_choice[3] = {round_bar(unrounded[0]), std::floor(unrounded[0]),
                            std::ceil(unrounded[0])};
  double second_choice[3] = {round_bar(unrounded[1]), std::floor(unrounded[1]),
                             std::ceil(unrounded[1])};
  double tried_r1[3];
  for (int i = 0; i < 3; ++i) {
    double r1 = whole_between(first_choice[i], r0, r3);
    bool tried = is_among(r1, tried_r1, i);
    tried_r1[i] = r1;
    if (tried) continue;
    // The first gas is followed once for both readings of the second.
    Cylinder after_first = from;
    if (follow_step(g, &after_first, exact, 0, gas[0], r0, r1) < 0) continue;
    double tried_r2[3];
    for (int j = 0; j < 3; ++j) {
      double r2 = whole_between(second_choice[j], r1, r3);
      bool tried_too = is_among(r2, tried_r2, j);
      tried_r2[j] = r2;
      if (tried_too) continue;
      Cylinder c = after_first;
      if (follow_step(g, &c, exact, 1, gas[1], r1, r2) < 0 ||
          follow_step(g, &c, exact, 2, top, r2, r3) < 0)
        continue;
      double miss = mix_miss(c.m, target);
      if (miss < best_miss) {
        best_miss = miss;
        best[0] = r1;
        best[1] = r2;
        best[2] = r3;
      }
    }
  }
  if (std::isinf(best_miss)) return -1;
  plan->start = r0;
  double first = best[0] - r0;
  double second = best[1] - best[0];
  plan->he = o2_first ? second : first;
  plan->o2 = o2_first ? first : second;
  plan->top = best[2] - best[1];
  return 0;
}

int compute_real_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, TopoffMix* mix) {
  Moles m;
  if (moles_at_reading(start, start.pressure, conditions, &m) < 0 ||
      fill_to_reading(&m, conditions.top, topoff_pressure, conditions) < 0)
    return -1;
  Composition x = fractions_of(m);
  mix->o2 = x.o2;
  mix->he = x.he;
  mix->o2_percent = round_bar(x.o2 * 100) + 0.0;
  mix->he_percent = round_bar(x.he * 100) + 0.0;
  mix->pressure = topoff_pressure;
  return 0;
}
