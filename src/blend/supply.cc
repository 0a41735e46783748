#include "blend/supply.h"

#include <cmath>

#include "blend/gauge.h"
#include "blend/real.h"
#include "gas/gerg.h"

namespace {

// The references of free gas: 15 degrees Celsius for litres, 70 degrees
// Fahrenheit for cubic feet, both at one atmosphere.
constexpr double LITRE_REFERENCE_KELVIN = 15 + KELVIN_AT_0_CELSIUS;
constexpr double CUBIC_FOOT_REFERENCE_KELVIN =
    (70.0 - 32) * 5 / 9 + KELVIN_AT_0_CELSIUS;
constexpr double REFERENCE_KPA = ATMOSPHERE_BAR * KPA_PER_BAR;

// The searches for an amount of gas end when the pressures they balance
// agree to a ten-thousandth of a bar (0.0015 psi): a hundredth of what the
// finest gauge shows, and far above the equation's rounding (about 1e-8
// kPa at fill pressures).  A search that needs more steps than this is
// refused.
constexpr double SOLVER_TOLERANCE_KPA = 1e-2;
constexpr int SOLVER_STEPS = 60;

bool is_sound_gas(GasMix mix) {
  return std::isfinite(mix.o2) && std::isfinite(mix.he) && mix.o2 >= 0 &&
         mix.he >= 0 && mix.o2 + mix.he <= 1 + 1e-12;
}

Moles moles_of(GasMix mix, double density) {
  return {density * mix.o2, density * mix.he, density * (1 - mix.he - mix.o2)};
}

Moles plus(Moles m, Composition gas, double amount) {
  return {m.o2 + amount * gas.o2, m.he + amount * gas.he,
          m.n2 + amount * gas.n2};
}

double kpa_of(Gauge g, Moles m) {
  double total = m.o2 + m.he + m.n2;
  Composition x = {m.o2 / total, m.he / total, m.n2 / total};
  return pressure_kpa(g.kelvin, total, x);
}

// Free gas of an amount moved: moles for real gas, unit times litres for
// ideal gas.
double free_gas_of(Conditions conditions, double amount) {
  if (conditions.real) {
    if (conditions.psi)
      return amount * GAS_CONSTANT * CUBIC_FOOT_REFERENCE_KELVIN /
             REFERENCE_KPA / LITRES_PER_CUBIC_FOOT;
    return amount * GAS_CONSTANT * LITRE_REFERENCE_KELVIN / REFERENCE_KPA;
  }
  if (conditions.psi) return amount / PSI_PER_BAR / LITRES_PER_CUBIC_FOOT;
  return amount;
}

// A gas near a state it is known at, as the second virial expansion
// p = R T rho (1 + B rho) with B fitted to that state.  It gives the
// searches their first guesses only; every answer is the equation's.
struct Virial {
  double rt;
  double b;
};

Virial virial_at(double rt, double density, double kpa) {
  return {rt, (kpa / (density * rt) - 1) / density};
}

double virial_slope(Virial v, double density) {
  return v.rt * (1 + 2 * v.b * density);
}

// Newton's method on the expansions converges in a few steps; these cost
// nothing next to one evaluation of the equation.
constexpr int GUESS_STEPS = 6;

struct Point {
  double x;
  double f;
};

// Finds an x where f, which rises with x, lies within the tolerance of 0.
// lo has f below 0; hi has f above 0, or x = +inf while no such point is
// known.  Secant steps from the guess through `previous`; a step that
// leaves the bracket is replaced by bisection, or, while the bracket is
// open above, by a stride beyond lo that doubles each time.
template <typename F>
int solve_rising(F f, Point lo, Point hi, double guess, Point previous,
                 double stride, double* root) {
  double x = guess;
  for (int step = 0; step < SOLVER_STEPS; ++step) {
    if (!(x > lo.x && x < hi.x)) {
      if (std::isinf(hi.x)) {
        x = lo.x + stride;
        stride *= 2;
      } else {
        x = lo.x + (hi.x - lo.x) / 2;
      }
    }
    double fx = f(x);
    if (!std::isfinite(fx)) return -1;
    if (std::fabs(fx) <= SOLVER_TOLERANCE_KPA) {
      *root = x;
      return 0;
    }
    Point p = {x, fx};
    if (fx < 0) {
      lo = p;
    } else {
      hi = p;
    }
    double next = x - fx * (x - previous.x) / (fx - previous.f);
    // Once both points of the secant are its own steps, each step shrinks
    // the residual by more than the step before did (the error of a secant
    // step is proportional to the product of the last two errors), so fx
    // times that last ratio bounds the residual at the next point; when it
    // is within the tolerance, the next point is the answer without
    // another evaluation.  Before that the partner may be far off, and
    // the ratio says nothing.
    double ratio = std::fabs(fx / previous.f);
    if (step > 0 && ratio < 0.5 &&
        std::fabs(fx) * ratio <= SOLVER_TOLERANCE_KPA && next > lo.x &&
        next < hi.x) {
      *root = next;
      return 0;
    }
    x = next;
    previous = p;
  }
  return -1;
}

// The bank's cylinders in the order the cascade opens them: rising
// reading, and as typed among equal readings.
void cascade_order(const BankCylinder* bank, int count, int* order) {
  for (int i = 0; i < count; ++i) {
    int j = i;
    for (; j > 0 && bank[order[j - 1]].reading > bank[i].reading; --j)
      order[j] = order[j - 1];
    order[j] = i;
  }
}

// The order the booster draws from them: falling reading, and as typed
// among equal readings.
void booster_order(const BankCylinder* bank, int count, int* order) {
  for (int i = 0; i < count; ++i) {
    int j = i;
    for (; j > 0 && bank[order[j - 1]].reading < bank[i].reading; --j)
      order[j] = order[j - 1];
    order[j] = i;
  }
}

// A bank cylinder that the arithmetic of the cascade leaves within a
// billionth of a unit (bar or psi) above the booster's floor stands at it:
// what lies above is rounding, not gas, and drawing it would print a
// booster that moves nothing.
constexpr double FLOOR_NOISE = 1e-9;

bool above_floor(double reading, double floor) {
  return reading - floor > FLOOR_NOISE;
}

bool is_sound_bank(Conditions conditions, const BankCylinder& b) {
  if (!(std::isfinite(b.litres) && b.litres > 0)) return false;
  if (!(std::isfinite(b.reading) && b.reading >= 0)) return false;
  return bank_within_model(conditions, b.reading);
}

void start_supply(StepSupply* out) {
  out->stop_count = 0;
  out->boosted = false;
  out->boost_from = 0;
  out->boost_to = 0;
  out->boost_gas = 0;
  out->short_gas = 0;
}

// Ideal gas: pressure times litres is conserved, so every stop and every
// draw is one line of arithmetic in the unit in force.  An equalised
// pressure is the same whether the readings are gauge or absolute.
void supply_ideal(Conditions conditions, double litres, const PlanStep& step,
                  BankCylinder* bank, int count, Booster booster,
                  StepSupply* out) {
  int order[MAX_BANKS];
  cascade_order(bank, count, order);
  double current = step.before.pressure;
  for (int k = 0; k < count && current < step.reading; ++k) {
    BankCylinder& b = bank[order[k]];
    if (!(b.reading > current)) continue;
    SupplyStop& s = out->stop[out->stop_count++];
    s.bank = order[k] + 1;
    s.from = b.reading;
    double after = b.reading - (step.reading - current) * litres / b.litres;
    if (after >= step.reading) {
      b.reading = after;
      current = step.reading;
    } else {
      b.reading =
          (b.reading * b.litres + current * litres) / (b.litres + litres);
      current = b.reading;
    }
    s.to = b.reading;
    s.reading = current;
  }
  if (current >= step.reading) return;
  if (booster.none) {
    out->short_gas = free_gas_of(conditions, (step.reading - current) * litres);
    return;
  }

  out->boosted = true;
  out->boost_from = current;
  booster_order(bank, count, order);
  double floor = booster.floor;
  double moved = 0;
  for (int k = 0; k < count && current < step.reading; ++k) {
    BankCylinder& b = bank[order[k]];
    if (!above_floor(b.reading, floor)) continue;
    double rest = (step.reading - current) * litres;
    double above = (b.reading - floor) * b.litres;
    if (above >= rest) {
      b.reading -= rest / b.litres;
      moved += rest;
      current = step.reading;
    } else {
      moved += above;
      current += above / litres;
      b.reading = floor;
    }
  }
  out->boost_to = current;
  out->boost_gas = free_gas_of(conditions, moved);
  // A floor at or above every bank cylinder leaves the booster nothing to
  // draw: it does not run, and no booster line moves nothing.
  out->boosted = moved > 0;
  if (current < step.reading)
    out->short_gas = free_gas_of(conditions, (step.reading - current) * litres);
}

// Real gas: the moles leaving a bank cylinder are the moles the cylinder
// gains; each stop is a search on those moles for the reading at which it
// closes.  density[] keeps each bank cylinder's moles per litre once known.
int supply_real(Conditions conditions, double litres, const PlanStep& step,
                BankCylinder* bank, int count, Booster booster,
                StepSupply* out) {
  Gauge g = gauge_of(conditions);
  Composition gas = composition_of(step.gas);
  Moles held = moles_of(step.before, step.held);
  double need = step.added * litres;  // moles the step adds
  double delivered = 0;
  double current = step.before.pressure;
  double step_kpa = absolute_kpa(g, step.reading);
  double rt = GAS_CONSTANT * g.kelvin;
  double density[MAX_BANKS];
  for (int i = 0; i < count; ++i) density[i] = -1;
  auto density_of = [&](int i) {
    if (density[i] < 0 && density_at(g.kelvin, absolute_kpa(g, bank[i].reading),
                                     gas, &density[i]) < 0)
      return false;
    return true;
  };

  int order[MAX_BANKS];
  cascade_order(bank, count, order);
  bool reached = false;
  for (int k = 0; k < count && !reached; ++k) {
    int i = order[k];
    BankCylinder& b = bank[i];
    if (!(b.reading > current)) continue;
    if (!density_of(i)) return -1;
    double rest = need - delivered;
    double bank_litres = b.litres;
    double bank_density = density[i];
    auto bank_kpa = [&](double moles) {
      double left = std::fmax(bank_density - moles / bank_litres, 0);
      return pressure_kpa(g.kelvin, left, gas);
    };
    SupplyStop& s = out->stop[out->stop_count++];
    s.bank = i + 1;
    s.from = b.reading;
    // A bank cylinder smaller than the rest of the step may be emptied
    // before the cylinder reaches the step's reading; its moles bound the
    // search.
    double top = std::fmin(rest, bank_density * bank_litres);
    double at_top = bank_kpa(top);
    if (!std::isfinite(at_top)) return -1;
    double moved;
    double closing_kpa;
    if (top == rest && at_top >= step_kpa) {
      moved = rest;
      closing_kpa = at_top;
      reached = true;
    } else {
      // The cylinder's pressure less the bank cylinder's rises with the
      // moles moved, from below 0 when opened to above 0 at the top of the
      // search, where the bank cylinder stands below the step's reading.
      double last_moles = top;
      double last_bank_kpa = at_top;
      auto cylinder_kpa = [&](double moles) {
        return kpa_of(g, plus(held, gas, (delivered + moles) / litres));
      };
      auto gap = [&](double moles) {
        last_moles = moles;
        last_bank_kpa = bank_kpa(moles);
        return cylinder_kpa(moles) - last_bank_kpa;
      };
      Point opened = {0, absolute_kpa(g, current) - absolute_kpa(g, b.reading)};
      Point full = {top, (top == rest ? step_kpa : cylinder_kpa(top)) - at_top};
      // The first guess balances two parabolas in the moles moved, one for
      // each side's pressure: each starts at the pressure and the slope of
      // a virial expansion fitted where its gas stands now, and passes
      // through the pressure known at the top of the search (the cylinder's
      // when it is the step's reading).
      double cylinder_density =
          held.o2 + held.he + held.n2 + delivered / litres;
      double cylinder_start = absolute_kpa(g, current);
      double bank_start = absolute_kpa(g, b.reading);
      Virial c = virial_at(rt, cylinder_density, cylinder_start);
      Virial v = virial_at(rt, bank_density, bank_start);
      double c_slope = virial_slope(c, cylinder_density) / litres;
      double b_slope = -virial_slope(v, bank_density) / bank_litres;
      double c_curve =
          top == rest
              ? (step_kpa - cylinder_start - c_slope * top) / (top * top)
              : 0;
      double b_curve = (at_top - bank_start - b_slope * top) / (top * top);
      double guess = 0;
      for (int n = 0; n < GUESS_STEPS; ++n) {
        double model_gap = cylinder_start - bank_start +
                           (c_slope - b_slope) * guess +
                           (c_curve - b_curve) * guess * guess;
        guess -=
            model_gap / (c_slope - b_slope + 2 * (c_curve - b_curve) * guess);
      }
      if (solve_rising(gap, opened, full, guess, opened, top, &moved) < 0)
        return -1;
      closing_kpa = moved == last_moles ? last_bank_kpa : bank_kpa(moved);
      if (!std::isfinite(closing_kpa)) return -1;
    }
    delivered += moved;
    density[i] -= moved / b.litres;
    b.reading = reading_at(g, closing_kpa);
    current = reached ? step.reading : b.reading;
    s.to = b.reading;
    s.reading = current;
  }
  if (reached) return 0;
  if (booster.none) {
    out->short_gas = free_gas_of(conditions, need - delivered);
    return 0;
  }

  out->boosted = true;
  out->boost_from = current;
  booster_order(bank, count, order);
  double floor = booster.floor;
  double floor_kpa = absolute_kpa(g, floor);
  double moved = 0;
  for (int k = 0; k < count && !reached; ++k) {
    int i = order[k];
    BankCylinder& b = bank[i];
    if (!above_floor(b.reading, floor)) continue;
    if (!density_of(i)) return -1;
    double rest = need - delivered;
    double after = density[i] - rest / b.litres;
    double left = after > 0 ? pressure_kpa(g.kelvin, after, gas) : 0;
    if (left >= floor_kpa) {
      b.reading = reading_at(g, left);
      density[i] -= rest / b.litres;
      moved += rest;
      delivered = need;
      reached = true;
    } else {
      double empty;
      if (density_at(g.kelvin, floor_kpa, gas, &empty) < 0) return -1;
      double drawn = (density[i] - empty) * b.litres;
      density[i] = empty;
      b.reading = floor;
      moved += drawn;
      delivered += drawn;
    }
  }
  out->boost_gas = free_gas_of(conditions, moved);
  out->boosted = moved > 0;  // as for ideal gas
  if (reached) {
    out->boost_to = step.reading;
    return 0;
  }
  double kpa = kpa_of(g, plus(held, gas, delivered / litres));
  if (!std::isfinite(kpa)) return -1;
  out->boost_to = reading_at(g, kpa);
  out->short_gas = free_gas_of(conditions, need - delivered);
  return 0;
}

// Fills *step for a cylinder that holds `held` (mol/L for real gas, its
// reading for ideal gas) of `before`, brought to `reading` with `gas`.
int add_to_reading(Conditions conditions, GasMix before, double held,
                   GasMix gas, double reading, PlanStep* step) {
  step->before = before;
  step->gas = gas;
  step->reading = reading;
  step->held = held;
  if (!conditions.real) {
    step->added = std::fmax(reading - before.pressure, 0);
    return 0;
  }
  Gauge g = gauge_of(conditions);
  if (!within_model(g, reading) || !(held > 0)) return -1;
  step->added = 0;
  if (!(reading > before.pressure)) return 0;
  // The moles that bring the gauge to the reading, by the same solver that
  // follows every plan.
  Moles m = moles_of(before, held);
  if (fill_to_reading(&m, gas, reading, conditions) < 0) return -1;
  step->added = m.o2 + m.he + m.n2 - held;
  return 0;
}

}  // namespace

int water_litres(double capacity_cf, double rated_psi, double* litres) {
  if (!(std::isfinite(capacity_cf) && capacity_cf > 0)) return -1;
  if (!(std::isfinite(rated_psi) && rated_psi > 0)) return -1;
  double bar = rated_psi / PSI_PER_BAR + ATMOSPHERE_BAR;
  if (!(bar <= REAL_GAS_LIMIT_BAR)) return -1;
  // The capacity is free air as ideal gas at the reference; the cylinder
  // holds those moles at its rated pressure as real air.
  double moles = REFERENCE_KPA * (capacity_cf * LITRES_PER_CUBIC_FOOT) /
                 (GAS_CONSTANT * CUBIC_FOOT_REFERENCE_KELVIN);
  double density;
  if (density_at(CUBIC_FOOT_REFERENCE_KELVIN, bar * KPA_PER_BAR,
                 composition_of(AIR), &density) < 0)
    return -1;
  *litres = moles / density;
  return 0;
}

bool bank_within_model(Conditions conditions, double reading) {
  if (!conditions.real) return true;
  Gauge g = gauge_of(conditions);
  return reading / g.unit_per_bar + ATMOSPHERE_BAR <= BANK_LIMIT_BAR;
}

int plan_step(Conditions conditions, GasMix before, GasMix gas, double reading,
              PlanStep* step) {
  if (!is_sound_gas(before) || !is_sound_gas(gas)) return -1;
  if (!(std::isfinite(before.pressure) && before.pressure >= 0)) return -1;
  if (!std::isfinite(reading)) return -1;
  double held = before.pressure;
  if (conditions.real) {
    Gauge g = gauge_of(conditions);
    if (!within_model(g, before.pressure) ||
        density_at(g.kelvin, absolute_kpa(g, before.pressure),
                   composition_of(before), &held) < 0)
      return -1;
  }
  return add_to_reading(conditions, before, held, gas, reading, step);
}

int mix_after_step(const PlanStep& step, GasMix* mix) {
  double total = step.held + step.added;
  if (!(total > 0)) return -1;
  mix->o2 = (step.held * step.before.o2 + step.added * step.gas.o2) / total;
  mix->he = (step.held * step.before.he + step.added * step.gas.he) / total;
  mix->pressure = step.reading;
  return 0;
}

// The density after a step is the sum of the density before and the
// amount added; for ideal gas that sum is the step's reading.
int plan_next_step(Conditions conditions, const PlanStep& previous, GasMix gas,
                   double reading, PlanStep* step) {
  if (!is_sound_gas(gas) || !std::isfinite(reading)) return -1;
  GasMix before;
  if (mix_after_step(previous, &before) < 0) {
    // An ideal cylinder that holds nothing yet: no mix to carry over.
    if (conditions.real) return -1;
    before = {0, 0, previous.reading};
  }
  double held =
      conditions.real ? previous.held + previous.added : previous.reading;
  return add_to_reading(conditions, before, held, gas, reading, step);
}

double free_gas(Conditions conditions, double litres, double added) {
  return free_gas_of(conditions, added * litres);
}

FillCost fill_cost(FreeGas gas, Prices prices, bool compressor_air) {
  FillCost cost;
  cost.he = gas.he * prices.he;
  cost.o2 = gas.o2 * prices.o2;
  cost.top = gas.top * (compressor_air ? prices.air : prices.top);
  cost.total = cost.he + cost.o2 + cost.top;
  return cost;
}

int supply_step(Conditions conditions, double litres, const PlanStep& step,
                BankCylinder* bank, int bank_count, StepSupply* out,
                Booster booster) {
  if (bank_count < 0 || bank_count > MAX_BANKS) return -1;
  if (!(std::isfinite(litres) && litres > 0)) return -1;
  if (!(std::isfinite(booster.floor) && booster.floor >= 0)) return -1;
  if (!is_sound_gas(step.before) || !is_sound_gas(step.gas)) return -1;
  if (!std::isfinite(step.before.pressure) || !std::isfinite(step.reading) ||
      !std::isfinite(step.added) || !std::isfinite(step.held))
    return -1;
  for (int i = 0; i < bank_count; ++i)
    if (!is_sound_bank(conditions, bank[i])) return -1;
  start_supply(out);
  // A gas without a bank is unlimited, and a step that adds nothing opens
  // no bank.
  if (bank_count == 0 || !(step.added > 0) ||
      !(step.reading > step.before.pressure))
    return 0;
  if (!conditions.real) {
    supply_ideal(conditions, litres, step, bank, bank_count, booster, out);
    return 0;
  }
  return supply_real(conditions, litres, step, bank, bank_count, booster, out);
}
