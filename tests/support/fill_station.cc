#include "support/fill_station.h"

#include <cmath>

#include "gas/gerg.h"

namespace {

// A cylinder's contents in moles per litre, oxygen, helium, nitrogen.
struct Contents {
  long double o2, he, n2;
};

double kelvin(Conditions c) { return c.temperature + 273.15; }

double unit_per_bar(Conditions c) { return c.psi ? 14.503773773 : 1; }

double kpa_of_reading(double reading, Conditions c) {
  return (reading / unit_per_bar(c) + 1.01325) * 100;
}

double reading_of(Contents m, Conditions c) {
  long double total = m.o2 + m.he + m.n2;
  Composition x = {static_cast<double>(m.o2 / total),
                   static_cast<double>(m.he / total),
                   static_cast<double>(m.n2 / total)};
  double kpa = pressure_kpa(kelvin(c), static_cast<double>(total), x);
  return (kpa / 100 - 1.01325) * unit_per_bar(c);
}

Contents plus(Contents m, Composition gas, long double moles) {
  return {m.o2 + moles * gas.o2, m.he + moles * gas.he, m.n2 + moles * gas.n2};
}

// Adds the gas until the gauge reads `reading`, as a blender does; nothing
// when it reads that much already.  Bisection on the moles added.
bool fill_to(Contents* m, Composition gas, double reading, Conditions c) {
  if (reading_of(*m, c) >= reading) return true;
  long double low = 0;
  long double high = 2 * kpa_of_reading(reading, c) / (8.314472 * kelvin(c));
  for (int i = 0; reading_of(plus(*m, gas, high), c) < reading; ++i) {
    if (i == 60) return false;
    high *= 2;
  }
  for (int i = 0; i < 200 && high - low > 1e-14L * high; ++i) {
    long double middle = (low + high) / 2;
    if (reading_of(plus(*m, gas, middle), c) < reading) {
      low = middle;
    } else {
      high = middle;
    }
  }
  *m = plus(*m, gas, high);
  return std::isfinite(reading_of(*m, c));
}

bool density_of(GasMix mix, double reading, Conditions c, double* density) {
  Composition x = {mix.o2, mix.he, 1 - mix.o2 - mix.he};
  return density_at(kelvin(c), kpa_of_reading(reading, c), x, density) == 0;
}

// The gases a plan adds, the last one as the conditions name it.
constexpr Composition HELIUM = {0, 1, 0};
constexpr Composition OXYGEN = {1, 0, 0};

Composition top_gas(Conditions c) {
  return {c.top.o2, c.top.he, 1 - c.top.o2 - c.top.he};
}

// What a cylinder holds at a reading of a mix.
bool contents_of(GasMix mix, double reading, Conditions c, Contents* m) {
  double density;
  if (!density_of(mix, reading, c, &density)) return false;
  long double o2 = mix.o2;
  long double he = mix.he;
  *m = {density * o2, density * he, density * (1 - o2 - he)};
  return true;
}

void describe(Contents m, Conditions c, FilledCylinder* cylinder) {
  long double total = m.o2 + m.he + m.n2;
  cylinder->o2 = static_cast<double>(m.o2 / total);
  cylinder->he = static_cast<double>(m.he / total);
  cylinder->n2 = static_cast<double>(m.n2 / total);
  cylinder->reading = reading_of(m, c);
}

}  // namespace

bool follow_real_plan(GasMix start, const BlendPlan& plan,
                      Conditions conditions, FilledCylinder* cylinder) {
  // A start printed as the cylinder's own reading, rounded, needs no
  // bleed-down: no gauge shows the difference.  Any other start is bled to.
  double held = start.pressure;
  if (plan.start != std::round(start.pressure)) held = plan.start;
  Contents m;
  if (!contents_of(start, held, conditions, &m)) return false;
  // A gas whose amount is 0 is not added at all: a cylinder that holds a
  // typed start a little below its printed reading keeps it.  The gases go
  // in as the plan prints them: with o2_first, oxygen before helium.
  bool o2_first = conditions.o2_first;
  const Composition gas[3] = {o2_first ? OXYGEN : HELIUM,
                              o2_first ? HELIUM : OXYGEN, top_gas(conditions)};
  const double amount[3] = {o2_first ? plan.o2 : plan.he,
                            o2_first ? plan.he : plan.o2, plan.top};
  double reading = plan.start;
  for (int i = 0; i < 3; ++i) {
    reading += amount[i];
    if (amount[i] != 0 && !fill_to(&m, gas[i], reading, conditions))
      return false;
  }
  describe(m, conditions, cylinder);
  return true;
}

bool follow_real_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, FilledCylinder* cylinder) {
  Contents m;
  if (!contents_of(start, start.pressure, conditions, &m) ||
      !fill_to(&m, top_gas(conditions), topoff_pressure, conditions))
    return false;
  describe(m, conditions, cylinder);
  return true;
}

double real_plan_miss(GasMix target, const FilledCylinder& cylinder,
                      Conditions conditions) {
  double bar = target.pressure / unit_per_bar(conditions) + 1.01325;
  double n2 = 1 - target.o2 - target.he;
  return bar * std::fmax(std::fabs(cylinder.o2 - target.o2),
                         std::fmax(std::fabs(cylinder.he - target.he),
                                   std::fabs(cylinder.n2 - n2)));
}

// The balances in long double: what is wanted, less what the starting gas
// holds; the top gas brings all the nitrogen, and some helium and oxygen.
bool real_start_fills(GasMix target, GasMix start, double reading,
                      Conditions conditions, double margin) {
  double wanted;
  double held;
  if (!density_of(target, target.pressure, conditions, &wanted) ||
      !density_of(start, reading, conditions, &held))
    return false;
  long double n = wanted;
  long double s = held;
  Composition top = top_gas(conditions);
  long double n2 = n * (1 - static_cast<long double>(target.o2) - target.he) -
                   s * (1 - static_cast<long double>(start.o2) - start.he);
  long double added = n2 / top.n2;
  long double he = n * target.he - s * start.he - added * top.he;
  long double o2 = n * target.o2 - s * start.o2 - added * top.o2;
  // -0.3 bar of ideal gas in every unit.
  long double tolerance = -0.3L * 100 / (8.314472L * kelvin(conditions));
  tolerance += margin;
  return he >= tolerance && o2 >= tolerance && added >= tolerance;
}

double first_real_start(GasMix target, GasMix start, Conditions conditions) {
  for (int r = 0; r <= start.pressure; ++r) {
    if (real_start_fills(target, start, r, conditions, 1e-9)) return r;
  }
  return -1;
}
