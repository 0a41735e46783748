#include "blend/real.h"

#include <cmath>

#include "blend/balance.h"
#include "gas/gerg.h"

namespace {

constexpr double KPA_PER_BAR = 100;
constexpr double KELVIN_AT_0_CELSIUS = 273.15;

// The total density after a top-off is found by repeated density solves,
// each of which changes it by a fraction of the one before; a fill that
// needs more steps is refused.
constexpr int TOPOFF_STEPS = 60;
constexpr double TOPOFF_TOLERANCE = 1e-12;  // relative change at the end

// The gauges of one fill: the temperature of the settled gas, and the unit
// they read in.  A reading is gauge pressure in that unit.
struct Gauge {
  double kelvin;
  double unit_per_bar;
};

Gauge gauge_of(Conditions conditions) {
  return {conditions.temperature + KELVIN_AT_0_CELSIUS,
          conditions.psi ? PSI_PER_BAR : 1};
}

double absolute_kpa(Gauge g, double reading) {
  return (reading / g.unit_per_bar + ATMOSPHERE_BAR) * KPA_PER_BAR;
}

double reading_at(Gauge g, double kpa) {
  return (kpa / KPA_PER_BAR - ATMOSPHERE_BAR) * g.unit_per_bar;
}

bool within_model(Gauge g, double reading) {
  return reading / g.unit_per_bar + ATMOSPHERE_BAR <= REAL_GAS_LIMIT_BAR;
}

Composition composition_of(GasMix mix) {
  return {mix.o2, mix.he, 1 - mix.he - mix.o2};
}

int density_at_reading(Gauge g, double reading, GasMix mix, double* density) {
  return density_at(g.kelvin, absolute_kpa(g, reading), composition_of(mix),
                    density);
}

Moles moles_of(GasMix mix, double density) {
  return {density * mix.o2, density * mix.he, density * (1 - mix.he - mix.o2)};
}

Moles with_top(Moles m, double amount, GasMix top) {
  m.o2 += amount * top.o2;
  m.he += amount * top.he;
  m.n2 += amount * (1 - top.he - top.o2);
  return m;
}

double total_of(Moles m) { return m.o2 + m.he + m.n2; }

Composition fractions_of(Moles m) {
  double total = total_of(m);
  return {m.o2 / total, m.he / total, m.n2 / total};
}

double reading_of(Gauge g, Moles m) {
  return reading_at(g, pressure_kpa(g.kelvin, total_of(m), fractions_of(m)));
}

// The highest whole reading from 0 up to ceiling at which every addition
// passes.  The moles of starting gas rise with its pressure, so the limit
// that the balances put on those moles is, through the pressure function,
// a limit on the reading; the candidates next to it are then checked with
// the very functions the plan is printed from.  Only a limit below what the
// cylinder holds at the ceiling is turned into a reading, so the equation
// is never asked about a density beyond the fill's.
int highest_start(Gauge g, double wanted, GasMix target, GasMix start,
                  GasMix top, double ceiling, double tolerance, double* reading,
                  double* density) {
  double limit = start_limit(wanted, target, start, top, tolerance, false);
  if (std::isnan(limit)) return -1;
  double whole_ceiling = std::floor(ceiling);
  double at_top;
  if (density_at_reading(g, whole_ceiling, start, &at_top) < 0) return -1;
  double high = whole_ceiling;
  if (limit < at_top) {
    if (!(limit > 0)) return -1;  // even an empty cylinder holds too much
    double kpa = pressure_kpa(g.kelvin, limit, composition_of(start));
    high = std::fmin(whole_ceiling, std::floor(reading_at(g, kpa)));
  }
  for (int i = 0; i < 3; ++i) {
    double r = high + 1 - i + 0.0;  // never -0
    if (!(r <= whole_ceiling && r >= 0)) continue;
    double n;
    if (density_at_reading(g, r, start, &n) < 0) continue;
    Additions add = additions_from(wanted, target, n, start, top);
    if (is_fillable(add, tolerance, false)) {
      *reading = r;
      *density = n;
      return 0;
    }
  }
  return -1;
}

}  // namespace

int compute_real_blend(GasMix target, GasMix start, Conditions conditions,
                       BlendPlan* plan) {
  Gauge g = gauge_of(conditions);
  if (!within_model(g, target.pressure)) return -1;
  // -0.3 of the gauge's unit, as moles of ideal gas at the temperature.
  double tolerance = DRAIN_TOLERANCE / g.unit_per_bar * KPA_PER_BAR /
                     (GAS_CONSTANT * g.kelvin);
  double wanted;
  double held;
  if (density_at_reading(g, target.pressure, target, &wanted) < 0 ||
      density_at_reading(g, start.pressure, start, &held) < 0)
    return -1;

  // Every amount is tested itself, the top gas's too, air or not.
  GasMix top = conditions.top;
  double start_reading = start.pressure;
  Additions add = additions_from(wanted, target, held, start, top);
  plan->bled = false;
  if (!is_fillable(add, tolerance, false)) {
    plan->bled = true;
    if (highest_start(g, wanted, target, start, top, start.pressure, tolerance,
                      &start_reading, &held) < 0)
      return -1;
    add = additions_from(wanted, target, held, start, top);
  }

  // Follow the fill: each reading is the gauge after an addition, and an
  // addition within the tolerance below zero adds nothing.
  Moles m = moles_of(start, held);
  m.he += std::fmax(add.he, 0);
  double after_he = reading_of(g, m);
  m.o2 += std::fmax(add.o2, 0);
  double after_o2 = reading_of(g, m);
  m = with_top(m, std::fmax(add.top, 0), top);
  double after_top = reading_of(g, m);
  if (!std::isfinite(after_he) || !std::isfinite(after_o2) ||
      !std::isfinite(after_top))
    return -1;

  // Whole readings, each at least the one before, so that every printed
  // amount is the difference of two readings and the columns add up.  A
  // reading a hair below zero rounds to -0, and fmax may keep either zero,
  // so adding zero makes every one of them +0.
  double r0 = round_bar(start_reading) + 0.0;
  double r1 = std::fmax(round_bar(after_he), r0) + 0.0;
  double r2 = std::fmax(round_bar(after_o2), r1) + 0.0;
  double r3 = std::fmax(round_bar(after_top), r2) + 0.0;
  plan->start = r0;
  plan->he = r1 - r0;
  plan->o2 = r2 - r1;
  plan->top = r3 - r2;
  return 0;
}

int compute_real_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, TopoffMix* mix) {
  Gauge g = gauge_of(conditions);
  if (!within_model(g, topoff_pressure)) return -1;
  double held;
  if (density_at_reading(g, start.pressure, start, &held) < 0) return -1;
  Moles before = moles_of(start, held);

  // The density at the top-off pressure depends on the mix, which depends
  // on how much top gas that density holds; each solve for the density with
  // the mix of the last one narrows the gap by the mix's small share in it.
  GasMix top = conditions.top;
  double kpa = absolute_kpa(g, topoff_pressure);
  double total = held;
  bool converged = false;
  for (int step = 0; step < TOPOFF_STEPS && !converged; ++step) {
    Moles after = with_top(before, std::fmax(total - held, 0), top);
    double next;
    if (density_at(g.kelvin, kpa, fractions_of(after), &next) < 0) return -1;
    converged = std::fabs(next - total) <= TOPOFF_TOLERANCE * next;
    total = next;
  }
  if (!converged) return -1;
  Composition x =
      fractions_of(with_top(before, std::fmax(total - held, 0), top));
  mix->o2 = x.o2;
  mix->he = x.he;
  mix->o2_percent = round_bar(x.o2 * 100) + 0.0;
  mix->he_percent = round_bar(x.he * 100) + 0.0;
  mix->pressure = topoff_pressure;
  return 0;
}

int moles_at_reading(GasMix mix, double reading, Conditions conditions,
                     Moles* m) {
  double density;
  if (density_at_reading(gauge_of(conditions), reading, mix, &density) < 0)
    return -1;
  *m = moles_of(mix, density);
  return 0;
}

int reading_of_moles(Moles m, Conditions conditions, double* reading) {
  *reading = reading_of(gauge_of(conditions), m);
  return std::isfinite(*reading) ? 0 : -1;
}

// Bisection on the moles added, between none and what would fill an empty
// cylinder twice over at the reading as ideal gas.
int fill_to_reading(Moles* m, GasMix gas, double reading,
                    Conditions conditions) {
  Gauge g = gauge_of(conditions);
  double now = reading_of(g, *m);
  if (!std::isfinite(now)) return -1;
  if (reading <= now) return 0;
  double low = 0;
  double high = 2 * absolute_kpa(g, reading) / (GAS_CONSTANT * g.kelvin);
  for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
    double middle = (low + high) / 2;
    if (reading_of(g, with_top(*m, middle, gas)) < reading) {
      low = middle;
    } else {
      high = middle;
    }
  }
  *m = with_top(*m, high, gas);
  return 0;
}
