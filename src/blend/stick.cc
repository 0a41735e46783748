#include "blend/stick.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "blend/balance.h"
#include "blend/blend.h"
#include "blend/gauge.h"
#include "blend/nearest.h"
#include "blend/real.h"
#include "gas/gerg.h"

namespace {

// The gases that reach the intake, as amounts (bar or psi of ideal gas,
// mol/L of real gas): helium, the oxygen beyond what the air brings, and
// the air, which brings all of the nitrogen.
struct Gases {
  double he;
  double o2;
  double air;
};

// What turns held of the start into wanted of the target, as the
// partial-pressure balances with air on top count it.
Gases gases_between(double wanted, GasMix target, double held, GasMix start) {
  Additions add = additions_from(wanted, target, held, start, AIR);
  return {add.he, add.o2, add.top};
}

// An analyser reading or an intake fraction in whole tenths of a percent.
double tenths_of(double fraction) { return round_bar(fraction * 1000) + 0.0; }

double fraction_of(double tenths) { return (tenths / 10.0) / 100; }

// The intake of gases that each passed the start's test: one within the
// tolerance below zero adds nothing.  Printed to a tenth of a percent, as
// the analyser shows it, and set that way: the helium first, until the
// analyser reads air's oxygen diluted by it, then the oxygen; the intake
// cannot hold less oxygen than its air and helium alone give.  An intake
// that adds nothing (the cylinder holds the target already) is air.
int set_intake(Gases g, Conditions c, StickPlan* plan) {
  double he = std::fmax(g.he, 0);
  double o2 = std::fmax(g.o2, 0);
  double air = std::fmax(g.air, 0);
  double total = he + o2 + air;
  plan->exact =
      total > 0 ? GasMix{(o2 + AIR.o2 * air) / total, he / total, 0} : AIR;
  double he_tenths = tenths_of(plan->exact.he);
  // 21 % of what is not helium: 21 * (1000 - tenths) / 100 tenths, an
  // exact product and one rounding.
  double he_setpoint = round_bar(21.0 * (1000 - he_tenths) / 100) + 0.0;
  double o2_tenths = std::fmax(tenths_of(plan->exact.o2), he_setpoint);
  plan->intake = {fraction_of(o2_tenths), fraction_of(he_tenths), 0};
  plan->he_setpoint = he_tenths > 0 ? fraction_of(he_setpoint) : NAN;
  plan->o2_setpoint = o2_tenths > he_setpoint ? plan->intake.o2 : NAN;
  if (!(plan->intake.o2 <= c.stick_max)) {
    plan->fault = STICK_OVER_MAX;
    return -1;
  }
  plan->fault = STICK_FITS;
  return 0;
}

// The nitrox stick's oxygen and air may fall short by the helium's
// rounding; within the tolerance they add nothing, beyond it no such fill
// exists.
int nitrox_intake(Gases g, double tolerance, Conditions c, StickPlan* plan) {
  if (!(g.o2 >= tolerance && g.air >= tolerance)) return -1;
  g.he = 0;
  return set_intake(g, c, plan);
}

int ideal_stick(GasMix target, GasMix start, Conditions c, StickPlan* plan) {
  BlendPlan pp;
  if (compute_blend(target, start, c, &pp) < 0) return -1;
  double held = pp.start;
  double pf = target.pressure;
  plan->start = held;
  plan->bled = pp.bled;
  plan->he_reading = held;
  plan->reading = pf;
  if (c.method != METHOD_STICK_NITROX)
    return set_intake(gases_between(pf, target, held, start), c, plan);
  // Helium first, whole units of it as a partial-pressure plan adds; the
  // nitrox then brings the oxygen to the target, and the nitrogen takes up
  // what the helium's rounding left.
  double helium = pp.he;
  double after = held + helium;
  GasMix mixed = start;
  if (after > 0)
    mixed = {held * start.o2 / after, (held * start.he + helium) / after, 0};
  GasMix reached = {target.o2, (held * start.he + helium) / pf, pf};
  plan->helium = helium;
  plan->he_reading = after;
  double tolerance = tolerance_in_unit(c);
  return nitrox_intake(gases_between(pf, reached, after, mixed), tolerance, c,
                       plan);
}

int no_answer(StickPlan* plan) {
  plan->fault = STICK_NO_ANSWER;
  return -1;
}

// The gauge shows whole readings, so the compressor fills to the target's
// reading rounded, and the intake is worked out for that reading.
int real_stick(GasMix target, GasMix start, Conditions c, StickPlan* plan) {
  double last = round_bar(target.pressure) + 0.0;
  GasMix at = target;
  at.pressure = last;
  RealStart begin;
  if (real_fill_start(at, start, c, &begin) < 0) return -1;
  plan->start = begin.reading;
  plan->bled = begin.bled;
  plan->he_reading = begin.reading;
  plan->reading = last;
  if (c.method != METHOD_STICK_NITROX)
    return set_intake(gases_between(begin.wanted, target, begin.held, start), c,
                      plan);
  // Helium to the whole reading nearest the one its balance gives, by the
  // solver that follows every plan; a start typed between whole readings
  // that rounds to that reading gets none.
  Moles m = {begin.held * start.o2, begin.held * start.he,
             begin.held * (1 - start.o2 - start.he)};
  double first = round_bar(begin.reading) + 0.0;
  double he_reading = first;
  double he = begin.wanted * target.he - begin.held * start.he;
  if (he > 0) {
    Moles balanced = m;
    balanced.he += he;
    double unrounded;
    if (reading_of_moles(balanced, c, &unrounded) < 0) return no_answer(plan);
    he_reading = std::fmin(std::fmax(round_bar(unrounded), first), last) + 0.0;
  }
  if (he_reading != first && fill_to_reading(&m, {0, 1, 0}, he_reading, c) < 0)
    return no_answer(plan);
  plan->he_reading = he_reading;
  plan->helium = he_reading - first;
  // The mix to end with holds the target's oxygen and the helium that is
  // in; its moles at the last reading are solved once from the target's,
  // which is as close as the helium's share is to the target's.
  double total = total_of(m);
  GasMix reached = {target.o2, m.he / begin.wanted, last};
  Moles end;
  if (!(reached.o2 + reached.he <= 1) ||
      moles_at_reading(reached, last, c, &end) < 0)
    return no_answer(plan);
  reached.he = m.he / total_of(end);
  if (!(reached.o2 + reached.he <= 1) ||
      moles_at_reading(reached, last, c, &end) < 0)
    return no_answer(plan);
  GasMix mixed = {m.o2 / total, m.he / total, 0};
  double tolerance = tolerance_in_moles(gauge_of(c));
  return nitrox_intake(gases_between(total_of(end), reached, total, mixed),
                       tolerance, c, plan);
}

}  // namespace

int compute_stick(GasMix target, GasMix start, Conditions conditions,
                  StickPlan* plan) {
  *plan = {};
  plan->fault = STICK_UNREACHABLE;
  plan->he_setpoint = NAN;
  // The stick blends into the compressor's air, and the balances that say
  // where the fill starts are those of a partial-pressure fill with air.
  conditions.top = AIR;
  if (!is_fill_input(target, start, conditions)) return -1;
  if (conditions.real) return real_stick(target, start, conditions, plan);
  return ideal_stick(target, start, conditions, plan);
}

namespace {

// The search's bounds on its work: stick plans judged in full (an ideal
// one costs a few hundred instructions, a real one a few density solves),
// and for real gas the target's densities solved to judge a mix before
// planning it.
constexpr int IDEAL_JUDGED = 20000;
constexpr int REAL_JUDGED = 60;
constexpr int REAL_DENSITIES = 400;
// And the mixes looked at, each for a few hundred instructions.
constexpr int CONSIDERED = 250000;

// How fast a mix's moles per litre at one reading change with the mix: the
// logarithm moves by at most this much per unit of the larger change in
// oxygen or helium.  GERG-2008 gives at most 1.54 over the model's range
// (-40 C, 200 bar, near pure oxygen), measured on a grid of fiftieths; the
// bound is twice that.
constexpr double DENSITY_SLOPE = 3;

// The start's gas that one whole reading holds, as this many readings of
// ideal gas: a compressibility down to 0.7, and the three readings around
// the limit that the real-gas start search tries.
constexpr double READINGS_OF_START = 4;

constexpr int TENTHS = 1000;
constexpr int REFERENCES = 16;

// What the search knows of every mix's intake before planning it.  An
// intake's oxygen is (o - s o0) / (1 - s) at the share s = S / W of the
// start's gas kept (for the nitrox stick over what is not helium,
// (1 - h) - s (1 - h0), give or take the helium's rounding); it moves one
// way with s, so its least over a range of s lies at an end of it.  s is
// the typed start's share where no bleed-down is needed; else at most the
// share at which the balances' first gas reaches the tolerance, and for
// real gas at least that less a few readings of the start's gas.  W is the
// target's amount: the pressure for ideal gas, and for real gas bounded
// around a density solved nearby, or solved itself.
struct Reach {
  bool real;
  bool nitrox;
  GasMix start;
  double limit;      // the stick's limit, with the printed tenth's rounding
  double least;      // the start's amount bled to 0 on the gauge
  double most;       // the start's amount as typed
  double spread;     // the nitrox stick's helium rounding, as a share
  double tolerance;  // an addition's, as the start search has it
  double reading;    // real gas: the start's amount in one reading, times
                     // READINGS_OF_START
  bool test_nitrogen;
  // Mixes whose amount at the target's reading is known (the target's
  // first); for ideal gas that amount is the pressure, for all.
  int references;
  GasMix mix[REFERENCES];
  double amount[REFERENCES];
  int next;
};

int reach_of(GasMix target, GasMix start, Conditions c, Reach* r) {
  r->real = c.real;
  r->nitrox = c.method == METHOD_STICK_NITROX;
  r->start = start;
  r->limit = c.stick_max + 0.0005 + 1e-9;
  r->references = 1;
  r->next = 1;
  r->mix[0] = target;
  if (!c.real) {
    r->least = 0;
    r->most = start.pressure;
    r->amount[0] = target.pressure;
    r->spread = 1 / target.pressure;
    r->tolerance = tolerance_in_unit(c);
    r->reading = 0;
    r->test_nitrogen = true;
    return 0;
  }
  Gauge g = gauge_of(c);
  double last = round_bar(target.pressure) + 0.0;
  Moles m;
  if (moles_at_reading(target, last, c, &m) < 0) return -1;
  r->amount[0] = total_of(m);
  if (moles_at_reading(start, 0, c, &m) < 0) return -1;
  r->least = total_of(m);
  if (moles_at_reading(start, start.pressure, c, &m) < 0) return -1;
  r->most = total_of(m);
  r->spread = 1 / (last + ATMOSPHERE_BAR * g.unit_per_bar);
  double per_kelvin = KPA_PER_BAR / (GAS_CONSTANT * g.kelvin);
  r->tolerance = DRAIN_TOLERANCE * per_kelvin;
  r->reading = READINGS_OF_START * per_kelvin / g.unit_per_bar;
  r->test_nitrogen = false;
  return 0;
}

// Bounds on a mix's amount at the target's reading, from the nearest mix
// whose amount is known.
void amount_bounds(const Reach& r, GasMix mix, double* low, double* high) {
  int best = 0;
  double distance = HUGE_VAL;
  for (int i = 0; i < r.references; ++i) {
    double d = std::fmax(std::fabs(mix.o2 - r.mix[i].o2),
                         std::fabs(mix.he - r.mix[i].he));
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  double factor = r.real ? std::exp(DENSITY_SLOPE * distance) : 1;
  *low = r.amount[best] / factor;
  *high = r.amount[best] * factor;
}

// The intake's oxygen at a share s of the start's gas kept; a share that
// leaves nothing to add passes, since it is judged in full.
double intake_o2(const Reach& r, double o, double h, double s) {
  double kept = r.nitrox ? (1 - h) - s * (1 - r.start.he) + r.spread : 1 - s;
  if (!(kept > 0)) return -HUGE_VAL;
  return (o - s * r.start.o2) / kept;
}

// The shares of the start's gas that a stick fill of mix can keep, for
// target amounts from low to high.  Each gas's addition is a W - b S, as
// balance.h has it, and one with b above zero bounds the share kept by
// (a - tolerance / W) / b.
void shares_kept(const Reach& r, GasMix mix, double low, double high,
                 double* fewest, double* most) {
  const double ends[2] = {low, high};
  bool unbled = true;
  for (double w : ends) {
    Additions add = additions_from(w, mix, r.most, r.start, AIR);
    double margin = 1e-9 * (w + r.most);
    unbled = unbled && is_fillable(add, r.tolerance + margin, r.test_nitrogen);
  }
  *most = r.most / low;
  if (unbled) {
    *fewest = r.most / high;
    return;
  }
  *fewest = r.least / high;
  // The balances per unit of target and of start, as start_limit has them.
  Additions a = additions_from(1, mix, 0, r.start, AIR);
  Additions b = additions_from(0, mix, -1, r.start, AIR);
  const double ak[3] = {a.he, r.test_nitrogen ? a.n2 : a.top, a.o2};
  const double bk[3] = {b.he, r.test_nitrogen ? b.n2 : b.top, b.o2};
  double upper = HUGE_VAL;
  double lower = HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    if (!(bk[k] > 0)) continue;
    upper = std::fmin(upper, (ak[k] - r.tolerance / low) / bk[k]);
    lower = std::fmin(lower, (ak[k] - r.tolerance / high) / bk[k]);
  }
  *most = std::fmin(*most, upper * (1 + 1e-9));
  if (r.real) {
    double from = std::fmin(r.most / high, lower) - r.reading / low;
    *fewest = std::fmax(*fewest, from);
  }
}

// False only for a mix whose intake is above the limit at every start that
// it could have.
bool may_fit(const Reach& r, GasMix mix, double low, double high) {
  double fewest;
  double most;
  shares_kept(r, mix, low, high, &fewest, &most);
  if (!(fewest <= most)) return false;
  return std::fmin(intake_o2(r, mix.o2, mix.he, fewest),
                   intake_o2(r, mix.o2, mix.he, most)) <= r.limit;
}

// The most oxygen, in whole tenths, that any mix's intake allows at a
// distance from the target: at no helium, the richest of the two ends of
// the shares kept.
int oxygen_cap(const Reach& r, double distance) {
  double factor = r.real ? std::exp(DENSITY_SLOPE * distance) : 1;
  double cap = 0;
  const double kept[2] = {r.least / (r.amount[0] * factor),
                          r.most * factor / r.amount[0]};
  for (double s : kept) {
    double room = r.nitrox ? 1 - s * (1 - r.start.he) + r.spread : 1 - s;
    cap = std::fmax(cap, r.limit * room + s * r.start.o2);
  }
  return static_cast<int>(std::fmin(std::floor(cap * TENTHS + 1e-6), TENTHS));
}

struct Search {
  GasMix target;
  GasMix start;
  Conditions conditions;
  Reach reach;
  NearestKey refused;  // every mix up to it is refused
  int cap;
  int considered;
  int judged;
  int densities;
  bool exhausted;
  bool found;
  NearestKey best;
  GasMix nearest;
};

// For real gas, the mix's own amount, remembered for the mixes near it.
bool solved_may_fit(Search* s, GasMix mix) {
  if (!s->reach.real) return true;
  if (++s->densities > REAL_DENSITIES) {
    s->exhausted = true;
    return false;
  }
  Moles m;
  if (moles_at_reading(mix, round_bar(mix.pressure) + 0.0, s->conditions, &m) <
      0)
    return true;  // judged in full, where the refusal says why
  Reach& r = s->reach;
  double amount = total_of(m);
  int slot = r.references < REFERENCES ? r.references++
                                       : 1 + r.next++ % (REFERENCES - 1);
  r.mix[slot] = mix;
  r.amount[slot] = amount;
  return may_fit(r, mix, amount, amount);
}

void consider(Search* s, int x, int y) {
  if (x < 0 || y < 0 || x + y > TENTHS || x > s->cap || s->exhausted) return;
  if (++s->considered > CONSIDERED) {
    s->exhausted = true;
    return;
  }
  NearestKey key = nearest_key(s->target, x, y);
  if (!nearest_precedes(s->refused, key)) return;
  if (s->found && !nearest_precedes(key, s->best)) return;
  GasMix mix = {fraction_of(x), fraction_of(y), s->target.pressure};
  double low;
  double high;
  amount_bounds(s->reach, mix, &low, &high);
  if (!may_fit(s->reach, mix, low, high)) return;
  if (!solved_may_fit(s, mix)) return;
  if (++s->judged > (s->reach.real ? REAL_JUDGED : IDEAL_JUDGED)) {
    s->exhausted = true;
    return;
  }
  StickPlan plan;
  if (compute_stick(mix, s->start, s->conditions, &plan) == 0) {
    s->found = true;
    s->best = key;
    s->nearest = mix;
  }
}

}  // namespace

int nearest_stick(GasMix target, GasMix start, Conditions conditions,
                  GasMix* nearest) {
  // Nothing nearer than the partial-pressure fill's nearest mix plans,
  // since a stick fill starts where that fill does.
  Conditions partial = conditions;
  partial.method = METHOD_PARTIAL;
  partial.top = AIR;
  GasMix first;
  if (nearest_reachable(target, start, partial, &first) < 0) return -1;
  StickPlan plan;
  if (compute_stick(first, start, conditions, &plan) == 0) {
    *nearest = first;
    return 0;
  }
  if (plan.fault == STICK_NO_ANSWER) return -1;
  Search s = {};
  s.target = target;
  s.start = start;
  s.conditions = conditions;
  if (reach_of(target, start, conditions, &s.reach) < 0) return -1;
  int fo = static_cast<int>(tenths_of(first.o2));
  int fh = static_cast<int>(tenths_of(first.he));
  s.refused = nearest_key(target, fo, fh);

  // Rings of mixes at one distance from the grid's mix nearest the target,
  // from the one that holds the partial-pressure fill's nearest mix
  // outwards, each only as far as oxygen that an intake within the limit
  // allows there; a mix on ring d lies at least d tenths less the target's
  // offset from the grid away, so once a mix found is nearer than that,
  // no further ring holds a nearer one.
  NearestCentre c = nearest_centre(target);
  int d = std::max(0, std::max(std::abs(fo - c.o2), std::abs(fh - c.he)) - 1);
  for (; d <= TENTHS && !s.exhausted; ++d) {
    if (s.found && s.best.larger < d * UNITS_PER_TENTH - c.off) break;
    s.cap = oxygen_cap(s.reach, (d + 1.0) / TENTHS);
    // The sides of oxygen c.o2 - d and c.o2 + d whole, then those of
    // helium c.he - d and c.he + d between them.
    for (int side = 0; side < (d == 0 ? 1 : 2); ++side) {
      int x = side == 0 ? c.o2 - d : c.o2 + d;
      if (x > s.cap) continue;
      for (int y = std::max(0, c.he - d); y <= c.he + d; ++y)
        consider(&s, x, y);
    }
    int richest = std::min(c.o2 + d - 1, s.cap);
    for (int side = 0; side < (d == 0 ? 0 : 2); ++side) {
      int y = side == 0 ? c.he - d : c.he + d;
      for (int x = std::max(0, c.o2 - d + 1); x <= richest; ++x)
        consider(&s, x, y);
    }
  }
  if (!s.found || s.exhausted) return -1;
  *nearest = s.nearest;
  return 0;
}
