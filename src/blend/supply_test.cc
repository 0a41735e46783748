#include "blend/supply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "blend/blend.h"
#include "blend/fill.h"
#include "gas/gerg.h"

namespace {

// The references as the tests write them, apart from the calculators.
double kelvin(Conditions c) { return c.temperature + 273.15; }
double unit_per_bar(Conditions c) { return c.psi ? 14.503773773 : 1; }
double kpa_of_reading(double reading, Conditions c) {
  return (reading / unit_per_bar(c) + 1.01325) * 100;
}
// Free gas of one mole: litres at 1.01325 bar and 15 C, or cubic feet at
// one atmosphere and 70 F (294.26111 K).
double free_gas_per_mole(Conditions c) {
  if (c.psi) return 8.314472 * (293.15 + 10.0 / 9) / 101.325 / 28.316846592;
  return 8.314472 * 288.15 / 101.325;
}

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

constexpr GasMix HELIUM = {0, 1, 0};
constexpr GasMix OXYGEN = {1, 0, 0};

Composition composition_of(GasMix m) { return {m.o2, m.he, 1 - m.o2 - m.he}; }

double density_of(GasMix gas, double reading, Conditions c) {
  double density = -1;
  EXPECT_EQ(0, density_at(kelvin(c), kpa_of_reading(reading, c),
                          composition_of(gas), &density));
  return density;
}

// The reading of a cylinder holding `held` mol/L of `before` and `added`
// mol/L of `gas`.
double reading_of(GasMix before, double held, GasMix gas, double added,
                  Conditions c) {
  double o2 = held * before.o2 + added * gas.o2;
  double he = held * before.he + added * gas.he;
  double total = held + added;
  Composition x = {o2 / total, he / total, 1 - o2 / total - he / total};
  double kpa = pressure_kpa(kelvin(c), total, x);
  return (kpa / 100 - 1.01325) * unit_per_bar(c);
}

// What a bank cylinder lost between two readings: moles for real gas, the
// unit times litres for ideal gas.
double lost(const BankCylinder& b, double from, double to, GasMix gas,
            Conditions c) {
  if (!c.real) return (from - to) * b.litres;
  return (density_of(gas, from, c) - density_of(gas, to, c)) * b.litres;
}

double as_free_gas(double amount, Conditions c) {
  if (c.real) return amount * free_gas_per_mole(c);
  return c.psi ? amount / 14.503773773 / 28.316846592 : amount;
}

// Checks one delivered step against the physics, apart from the
// calculator: the cascade's order and its skips, each stop's closing state
// (the step's reading, or the bank cylinder's pressure, and that is what
// the cylinder holding the gas the bank lost reads), and the balance of
// free gas: what the banks lose is what the step adds less what is short.
// The booster never draws a bank cylinder below its floor, and leaves gas
// short only once every one is drawn down to it; without a booster what
// the cascade does not give is short.
void check_step(Conditions c, double litres, const PlanStep& step,
                const BankCylinder* before, const BankCylinder* after,
                int count, const StepSupply& s, Booster booster = {}) {
  double unit = unit_per_bar(c);
  if (count == 0) {  // an unlimited source
    EXPECT_EQ(0, s.stop_count);
    EXPECT_FALSE(s.boosted);
    return;
  }
  double reading = step.before.pressure;
  int order[MAX_BANKS];
  for (int i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order, order + count, [&](int a, int b) {
    return before[a].reading < before[b].reading;
  });
  int next = 0;
  double amount = 0;           // moved so far, as the banks lost it
  double cascaded[MAX_BANKS];  // each bank cylinder as the cascade left it
  for (int i = 0; i < count; ++i) cascaded[i] = before[i].reading;
  for (int k = 0; k < count; ++k) {
    int i = order[k];
    if (next < s.stop_count && s.stop[next].bank == i + 1) {
      const SupplyStop& stop = s.stop[next++];
      cascaded[i] = stop.to;
      EXPECT_GT(stop.from, reading);
      EXPECT_EQ(stop.from, before[i].reading);
      EXPECT_LT(stop.to, stop.from);
      EXPECT_TRUE(stop.reading == step.reading ||
                  (stop.reading == stop.to && stop.to < step.reading))
          << "stop " << next;
      if (stop.reading == step.reading) {
        EXPECT_GE(stop.to, step.reading);
      }
      amount += lost(before[i], stop.from, stop.to, step.gas, c);
      double held = c.real ? reading_of(step.before, step.held, step.gas,
                                        amount / litres, c)
                           : step.before.pressure + amount / litres;
      EXPECT_NEAR(stop.reading, held, 1e-3 * unit) << "stop " << next;
      reading = stop.reading;
    } else {
      // Skipped: not above the cylinder, or the step was done.
      EXPECT_TRUE(before[i].reading <= reading || reading >= step.reading)
          << "bank " << i + 1 << " skipped at " << reading;
    }
  }
  EXPECT_EQ(next, s.stop_count) << "stops out of the cascade's order";

  // The booster runs where the cascade stops short and some bank cylinder
  // stands above its floor by more than rounding: with nothing to draw it
  // does not run.
  bool drawable = false;
  for (int i = 0; i < count; ++i)
    drawable = drawable || cascaded[i] - booster.floor > 1e-9;
  EXPECT_EQ(s.boosted, !booster.none && reading < step.reading && drawable);
  double total_lost = 0;
  for (int i = 0; i < count; ++i) {
    EXPECT_LE(after[i].reading, before[i].reading);
    EXPECT_GE(after[i].reading, 0);
    EXPECT_GE(after[i].reading, std::fmin(cascaded[i], booster.floor))
        << "bank " << i + 1 << " drawn below the booster's floor";
    if (!s.boosted) {
      EXPECT_EQ(cascaded[i], after[i].reading);
    }
    total_lost +=
        lost(before[i], before[i].reading, after[i].reading, step.gas, c);
  }
  double wanted = as_free_gas(step.added * litres, c);
  double scale = std::fmax(wanted, 1);
  EXPECT_NEAR(as_free_gas(total_lost, c), wanted - s.short_gas, 1e-7 * scale);
  if (s.boosted) {
    EXPECT_EQ(s.boost_from, reading);
    EXPECT_NEAR(as_free_gas(total_lost - amount, c), s.boost_gas, 1e-7 * scale);
    EXPECT_EQ(s.short_gas > 0, s.boost_to < step.reading);
    if (s.short_gas > 0) {
      // Every bank cylinder was drawn down to the floor on its gauge, or
      // stood at or below it already.
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::fmin(cascaded[i], booster.floor), after[i].reading);
      double held = c.real ? reading_of(step.before, step.held, step.gas,
                                        total_lost / litres, c)
                           : step.before.pressure + total_lost / litres;
      EXPECT_NEAR(s.boost_to, held, 1e-3 * unit);
    } else {
      EXPECT_EQ(s.boost_to, step.reading);
    }
  } else {
    EXPECT_EQ(0, s.boost_gas);
    // Without a booster, what the cascade leaves is short.
    EXPECT_EQ(s.short_gas > 0, reading < step.reading);
  }
}

const Conditions REAL_20 = {true, 20, false, AIR};

TEST(WaterLitres, AnAluminium80) {
  // 77.4 cubic feet of free air at 3000 psi: the moles of that free air,
  // at the cylinder's density of air, fill it to 3000 psi again.
  double litres = 0;
  ASSERT_EQ(0, water_litres(77.4, 3000, &litres));
  EXPECT_NEAR(11.05, litres, 0.01);
  double moles = 101.325 * 77.4 * 28.316846592 / (8.314472 * 294.26111111);
  Conditions at_70f = {true, (70.0 - 32) * 5 / 9, true, AIR};
  double psi = reading_of(AIR, moles / litres, AIR, 0, at_70f);
  EXPECT_NEAR(3000, psi, 1e-6);

  for (double cf : {0.0, -1.0, NOT_A_NUMBER, INFINITE})
    EXPECT_EQ(-1, water_litres(cf, 3000, &litres)) << cf;
  for (double rated : {0.0, -3000.0, 6000.0, NOT_A_NUMBER})
    EXPECT_EQ(-1, water_litres(77.4, rated, &litres)) << rated;
}

TEST(FreeGas, ByTheBlendersConventionAndInMoles) {
  const Conditions ideal_psi = {false, 20, true, AIR};
  const Conditions real_psi = {true, 20, true, AIR};
  struct {
    Conditions c;
    double litres, added, expected;
    const char* why;
  } cases[] = {
      {IDEAL_BAR, 12, 200, 2400, "bar added times litres"},
      {ideal_psi, 11.0458, 3000, 80.684, "3000 / 14.5038 * 11.0458 / 28.3168"},
      {REAL_20, 10, 1, 236.45, "10 mol * 8.314472 * 288.15 / 101.325"},
      {real_psi, 28.316846592, 1, 24.14632,
       "28.3168 mol * 8.314472 * 294.26111 / 101.325 / 28.3168"},
  };
  for (const auto& t : cases)
    EXPECT_NEAR(t.expected, free_gas(t.c, t.litres, t.added), 1e-4 * t.expected)
        << t.why;
}

TEST(FillCost, EachGasAndTheUnroundedTotal) {
  FillCost cost = fill_cost({2500.5, 180.25, 700}, {0.01, 0.05, 0, 0});
  EXPECT_DOUBLE_EQ(125.025, cost.he);
  EXPECT_DOUBLE_EQ(1.8025, cost.o2);
  EXPECT_EQ(0, cost.top);
  EXPECT_EQ(cost.he + cost.o2 + cost.top, cost.total);
}

TEST(FillCost, AirFromTheCompressorAtItsOwnPrice) {
  // The top gas of a top bank at the top gas's price, air from the
  // compressor at air's.
  Prices prices = {0.01, 0.05, 0.004, 0.001};
  FillCost banked = fill_cost({0, 0, 700}, prices);
  FillCost compressed = fill_cost({0, 0, 700}, prices, true);
  EXPECT_DOUBLE_EQ(2.8, banked.top);
  EXPECT_DOUBLE_EQ(0.7, compressed.top);
  EXPECT_EQ(compressed.top, compressed.total);
}

// Ideal gas keeps pressure times litres, so every figure below is one line
// of hand arithmetic, written next to it.
TEST(SupplyStep, IdealBanksByHand) {
  struct Fill {
    double litres, from, to;
  };
  struct Banks {
    int count;
    BankCylinder before[3];
    double after[3];
  };
  struct Stop {
    int bank;
    double from, to, reading;
  };
  struct Stops {
    int count;
    Stop stop[3];
  };
  struct Boost {
    double from, to, gas, short_gas;  // all 0: no boost
  };
  struct {
    const char* what;
    Fill fill;
    Banks banks;
    Stops stops;
    Boost boost;
  } cases[] = {
      {"one bank reaches the reading: 200 - 50 * 10 / 50",
       {10, 0, 50},
       {1, {{50, 200}}, {190}},
       {1, {{1, 200, 190, 50}}},
       {}},
      {"rising order: (100 * 40) / 50 = 80, then 200 - 70 * 10 / 40",
       {10, 0, 150},
       {2, {{40, 200}, {40, 100}}, {182.5, 80}},
       {2, {{2, 100, 80, 80}, {1, 200, 182.5, 150}}},
       {}},
      {"cascade and boost: 75, 112.5, then 87.5 bar * 10 L from bank 2",
       {10, 50, 200},
       {2, {{10, 100}, {10, 150}}, {75, 25}},
       {2, {{1, 100, 75, 75}, {2, 150, 112.5, 112.5}}},
       {112.5, 200, 875, 0}},
      {"shortage: 50 bar equalised, 500 L boosted, 1000 L short",
       {10, 0, 200},
       {1, {{10, 100}}, {0}},
       {1, {{1, 100, 50, 50}}},
       {50, 100, 500, 1000}},
      {"skips 80 and 100 at 100: (160 * 20 + 100 * 10) / 30 = 140",
       {10, 100, 150},
       {3, {{20, 80}, {20, 100}, {20, 160}}, {80, 100, 135}},
       {1, {{3, 160, 140, 140}}},
       {140, 150, 100, 0}},
      {"a step that adds nothing",
       {10, 100, 100},
       {1, {{20, 200}}, {200}},
       {},
       {}},
      {"the booster draws the fullest first: 90 to 0, then 50 to 40",
       {10, 100, 200},
       {2, {{10, 50}, {10, 90}}, {40, 0}},
       {},
       {100, 200, 1000, 0}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    PlanStep step;
    ASSERT_EQ(0, plan_step(IDEAL_BAR, {0.21, 0, t.fill.from}, HELIUM, t.fill.to,
                           &step));
    int count = t.banks.count;
    BankCylinder bank[3];
    std::copy(t.banks.before, t.banks.before + count, bank);
    StepSupply s;
    ASSERT_EQ(0, supply_step(IDEAL_BAR, t.fill.litres, step, bank, count, &s));
    ASSERT_EQ(t.stops.count, s.stop_count);
    for (int k = 0; k < t.stops.count; ++k) {
      const Stop& expected = t.stops.stop[k];
      EXPECT_EQ(expected.bank, s.stop[k].bank);
      EXPECT_DOUBLE_EQ(expected.from, s.stop[k].from);
      EXPECT_DOUBLE_EQ(expected.to, s.stop[k].to);
      EXPECT_DOUBLE_EQ(expected.reading, s.stop[k].reading);
    }
    EXPECT_EQ(t.boost.gas > 0 || t.boost.short_gas > 0, s.boosted);
    EXPECT_DOUBLE_EQ(t.boost.from, s.boost_from);
    EXPECT_DOUBLE_EQ(t.boost.to, s.boost_to);
    EXPECT_DOUBLE_EQ(t.boost.gas, s.boost_gas);
    EXPECT_DOUBLE_EQ(t.boost.short_gas, s.short_gas);
    for (int i = 0; i < count; ++i)
      EXPECT_DOUBLE_EQ(t.banks.after[i], bank[i].reading) << "bank " << i + 1;
    check_step(IDEAL_BAR, t.fill.litres, step, t.banks.before, bank, count, s);
  }
}

// The third case above with a booster that stops at a floor, and with none:
// 10 L from 50 to 200 bar, the cascade leaving banks of 10 L at 75 and
// 112.5 bar and 875 bar litres to go.
TEST(SupplyStep, IdealBoosterFloorByHand) {
  struct {
    const char* what;
    Booster booster;
    double after[2];
    double boost_to, boost_gas, short_gas;
  } cases[] = {
      {"floor 30: bank 2 gives 825 down to 30, bank 1 the last 50",
       {30, false},
       {70, 30},
       200,
       875,
       0},
      {"floor 60: 525 and 150 bar litres, 200 short",
       {60, false},
       {60, 60},
       180,
       675,
       200},
      {"floor 80: bank 1 stands below it; 325 from bank 2, 550 short",
       {80, false},
       {75, 80},
       145,
       325,
       550},
      {"no booster: the cascade alone, 875 short",
       {0, true},
       {75, 112.5},
       0,
       0,
       875},
      {"floor 120: above both banks, the booster does not run, 875 short",
       {120, false},
       {75, 112.5},
       0,
       0,
       875},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    PlanStep step;
    ASSERT_EQ(0, plan_step(IDEAL_BAR, {0.21, 0, 50}, HELIUM, 200, &step));
    const BankCylinder before[2] = {{10, 100}, {10, 150}};
    BankCylinder bank[2] = {before[0], before[1]};
    StepSupply s;
    ASSERT_EQ(0, supply_step(IDEAL_BAR, 10, step, bank, 2, &s, t.booster));
    ASSERT_EQ(2, s.stop_count);
    EXPECT_EQ(t.boost_gas > 0, s.boosted);
    if (s.boosted) {
      EXPECT_DOUBLE_EQ(112.5, s.boost_from);
      EXPECT_DOUBLE_EQ(t.boost_to, s.boost_to);
    }
    EXPECT_DOUBLE_EQ(t.boost_gas, s.boost_gas);
    EXPECT_DOUBLE_EQ(t.short_gas, s.short_gas);
    EXPECT_DOUBLE_EQ(t.after[0], bank[0].reading);
    EXPECT_DOUBLE_EQ(t.after[1], bank[1].reading);
    check_step(IDEAL_BAR, 10, step, before, bank, 2, s, t.booster);
  }
  // A cascade that leaves a bank cylinder a rounding error above the floor
  // leaves the booster nothing to draw: 0.4 L at 217 bar into 12 L ends at
  // 7 bar and one unit in the last place, and the booster does not run for
  // that.
  {
    PlanStep step;
    ASSERT_EQ(0, plan_step(IDEAL_BAR, {0.21, 0, 0}, HELIUM, 90, &step));
    const BankCylinder before[1] = {{0.4, 217}};
    BankCylinder bank[1] = {before[0]};
    StepSupply s;
    ASSERT_EQ(0, supply_step(IDEAL_BAR, 12, step, bank, 1, &s, {7, false}));
    ASSERT_EQ(1, s.stop_count);
    EXPECT_FALSE(s.boosted);
    EXPECT_DOUBLE_EQ(0, s.boost_gas);
    EXPECT_DOUBLE_EQ(83 * 12, s.short_gas);
    check_step(IDEAL_BAR, 12, step, before, bank, 1, s, {7, false});
  }
  // A floor that is no pressure is refused.
  PlanStep step;
  ASSERT_EQ(0, plan_step(IDEAL_BAR, AIR, HELIUM, 200, &step));
  BankCylinder bank[1] = {{10, 100}};
  StepSupply s;
  for (double floor : {-1.0, NOT_A_NUMBER, INFINITE})
    EXPECT_EQ(-1,
              supply_step(IDEAL_BAR, 10, step, bank, 1, &s, {floor, false}));
}

// A step's free gas in psi is the blender's: psi / 14.503773773 * litres /
// 28.316846592; the boost of the third case above, 87.5 psi into 10 L.
TEST(SupplyStep, IdealBoostInCubicFeet) {
  const Conditions psi = {false, 20, true, AIR};
  PlanStep step;
  ASSERT_EQ(0, plan_step(psi, {0.21, 0, 50}, HELIUM, 200, &step));
  BankCylinder bank[2] = {{10, 100}, {10, 150}};
  StepSupply s;
  ASSERT_EQ(0, supply_step(psi, 10, step, bank, 2, &s));
  EXPECT_NEAR(875 / 14.503773773 / 28.316846592, s.boost_gas, 1e-12);
  EXPECT_DOUBLE_EQ(25, bank[1].reading);
}

// The equalised pressure of one bank cylinder and the cylinder, by plain
// bisection on the moles moved, on the equation of state alone.
double bisected_equal_reading(Conditions c, double litres, GasMix before,
                              const BankCylinder& b, GasMix gas) {
  double held = density_of(before, before.pressure, c);
  double bank = density_of(gas, b.reading, c);
  double low = 0;
  double high = bank * b.litres;
  double bank_reading = b.reading;
  for (int i = 0; i < 200; ++i) {
    double middle = (low + high) / 2;
    double left = bank - middle / b.litres;
    double kpa = pressure_kpa(kelvin(c), left, composition_of(gas));
    bank_reading = (kpa / 100 - 1.01325) * unit_per_bar(c);
    if (reading_of(before, held, gas, middle / litres, c) < bank_reading) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return bank_reading;
}

TEST(SupplyStep, RealEqualisationMatchesABisection) {
  const Conditions cold_psi = {true, -10, true, AIR};
  const Conditions hot = {true, 45, false, {0.32, 0, 0}};
  struct {
    Conditions c;
    double litres;
    GasMix before, gas;
    BankCylinder bank;
  } cases[] = {
      {REAL_20, 12, {0.21, 0, 0}, HELIUM, {50, 200}},
      {REAL_20, 24, {0.18, 0.45, 60}, HELIUM, {50, 120}},
      {REAL_20, 11.1, {0.21, 0.35, 100}, OXYGEN, {50, 180}},
      {cold_psi, 11.0458, {0.21, 0, 500}, HELIUM, {49, 2400}},
      {hot, 15, {0.32, 0, 30}, {0.32, 0, 0}, {80, 230}},
  };
  for (const auto& t : cases) {
    PlanStep step;
    double target = t.bank.reading * 0.99;  // out of one cylinder's reach
    ASSERT_EQ(0, plan_step(t.c, t.before, t.gas, target, &step));
    BankCylinder bank = t.bank;
    StepSupply s;
    ASSERT_EQ(0, supply_step(t.c, t.litres, step, &bank, 1, &s));
    ASSERT_EQ(1, s.stop_count);
    double expected =
        bisected_equal_reading(t.c, t.litres, t.before, t.bank, t.gas);
    EXPECT_NEAR(expected, s.stop[0].to, 1e-3 * unit_per_bar(t.c));
    EXPECT_EQ(s.stop[0].to, s.stop[0].reading);
    check_step(t.c, t.litres, step, &t.bank, &bank, 1, s);
  }
}

// The fill of the manual: a twinset of two 12 L cylinders holding 18/45 at
// 60 bar, made 10/70 at 232, with three helium bank cylinders, one of
// oxygen, and air from the compressor.
TEST(SupplyStep, TwinsetCascadeOfThreeThenBoost) {
  GasMix target = {0.10, 0.70, 232};
  GasMix start = {0.18, 0.45, 60};
  BlendPlan plan;
  ASSERT_EQ(0, compute_blend(target, start, REAL_20, &plan));
  double he_reading = plan.start + plan.he;
  double o2_reading = he_reading + plan.o2;
  ASSERT_EQ(60, plan.start);
  BankCylinder he[3] = {{50, 120}, {50, 150}, {50, 200}};
  BankCylinder o2[1] = {{50, 180}};
  const BankCylinder he_before[3] = {he[0], he[1], he[2]};
  const BankCylinder o2_before[1] = {o2[0]};

  PlanStep step;
  StepSupply s;
  ASSERT_EQ(0, plan_step(REAL_20, start, HELIUM, he_reading, &step));
  ASSERT_EQ(0, supply_step(REAL_20, 24, step, he, 3, &s));
  ASSERT_EQ(3, s.stop_count);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(k + 1, s.stop[k].bank);
    EXPECT_EQ(s.stop[k].to, s.stop[k].reading);  // each one equalises
  }
  EXPECT_TRUE(s.boosted);
  EXPECT_EQ(he_reading, s.boost_to);
  EXPECT_EQ(0, s.short_gas);
  check_step(REAL_20, 24, step, he_before, he, 3, s);

  // The oxygen bank stands below the cylinder: skipped, then boosted from.
  PlanStep helium = step;
  ASSERT_EQ(0, plan_next_step(REAL_20, helium, OXYGEN, o2_reading, &step));
  ASSERT_EQ(0, supply_step(REAL_20, 24, step, o2, 1, &s));
  EXPECT_EQ(0, s.stop_count);
  EXPECT_TRUE(s.boosted);
  EXPECT_EQ(he_reading, s.boost_from);
  EXPECT_EQ(o2_reading, s.boost_to);
  check_step(REAL_20, 24, step, o2_before, o2, 1, s);
}

TEST(SupplyStep, RealShortage) {
  PlanStep step;
  ASSERT_EQ(0, plan_step(REAL_20, AIR, HELIUM, 160, &step));
  BankCylinder bank[2] = {{10, 50}, {5, 100}};
  const BankCylinder before[2] = {bank[0], bank[1]};
  StepSupply s;
  ASSERT_EQ(0, supply_step(REAL_20, 12, step, bank, 2, &s));
  EXPECT_EQ(2, s.stop_count);
  EXPECT_GT(s.short_gas, 0);
  EXPECT_LT(s.boost_to, 160);
  check_step(REAL_20, 12, step, before, bank, 2, s);
}

// Real gas: the booster stops at its floor, in psi too, and without one
// the cascade's end is where the step stops.
TEST(SupplyStep, RealBoosterFloorAndNone) {
  const Conditions real_psi = {true, 20, true, AIR};
  struct {
    Conditions c;
    double to;
    BankCylinder bank[2];
    Booster booster;
    bool boosted, short_of_gas;
  } cases[] = {
      // Both drawn to 20 bar, short.
      {REAL_20, 160, {{10, 50}, {5, 100}}, {20, false}, true, true},
      // The cascade leaves bank 1 at 22 bar, below the floor of 40: only
      // bank 2 is boosted from.
      {REAL_20, 160, {{10, 50}, {5, 100}}, {40, false}, true, true},
      {REAL_20, 160, {{10, 50}, {5, 100}}, {0, true}, false, true},
      {REAL_20, 140, {{10, 150}, {20, 100}}, {30, false}, true, false},
      {real_psi, 4800, {{50, 2000}, {50, 4500}}, {1000, false}, true, false},
      {real_psi, 4800, {{5, 2000}, {5, 4500}}, {1000, false}, true, true},
      {real_psi, 4800, {{50, 2000}, {50, 4500}}, {0, true}, false, true},
      // A floor above both banks after the cascade: the booster has nothing
      // to draw and does not run.
      {REAL_20, 160, {{10, 50}, {5, 100}}, {150, false}, false, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::to_string(t.booster.floor) +
                 (t.booster.none ? " none" : ""));
    PlanStep step;
    ASSERT_EQ(0, plan_step(t.c, AIR, HELIUM, t.to, &step));
    BankCylinder bank[2] = {t.bank[0], t.bank[1]};
    StepSupply s;
    ASSERT_EQ(0, supply_step(t.c, 12, step, bank, 2, &s, t.booster));
    EXPECT_EQ(t.boosted, s.boosted);
    EXPECT_EQ(t.short_of_gas, s.short_gas > 0);
    check_step(t.c, 12, step, t.bank, bank, 2, s, t.booster);
  }
}

TEST(SupplyStep, RefusesWhatItCannotModel) {
  PlanStep step;
  ASSERT_EQ(0, plan_step(REAL_20, AIR, HELIUM, 200, &step));
  StepSupply s;
  // 699 bar is 700.01 absolute, beyond GERG-2008's extended range; 698 is
  // within it, as is the psi reading just below 700 bar absolute.
  BankCylinder beyond[1] = {{50, 699}};
  EXPECT_EQ(-1, supply_step(REAL_20, 12, step, beyond, 1, &s));
  BankCylinder within[1] = {{50, 698}};
  EXPECT_EQ(0, supply_step(REAL_20, 12, step, within, 1, &s));
  const Conditions real_psi = {true, 20, true, AIR};
  PlanStep psi_step;
  ASSERT_EQ(0, plan_step(real_psi, AIR, HELIUM, 3000, &psi_step));
  BankCylinder psi_within[1] = {{50, 10137}};
  EXPECT_EQ(0, supply_step(real_psi, 12, psi_step, psi_within, 1, &s));
  BankCylinder psi_beyond[1] = {{50, 10138}};
  EXPECT_EQ(-1, supply_step(real_psi, 12, psi_step, psi_beyond, 1, &s));
  // Ideal gas has no range to leave.
  PlanStep ideal_step;
  ASSERT_EQ(0, plan_step(IDEAL_BAR, AIR, HELIUM, 200, &ideal_step));
  EXPECT_EQ(0, supply_step(IDEAL_BAR, 12, ideal_step, beyond, 1, &s));
  BankCylinder none[1] = {{0, 200}};
  EXPECT_EQ(-1, supply_step(REAL_20, 12, step, none, 1, &s));
  BankCylinder fine[1] = {{50, 200}};
  EXPECT_EQ(-1, supply_step(REAL_20, 0, step, fine, 1, &s));
  EXPECT_EQ(-1, supply_step(REAL_20, 12, step, fine, MAX_BANKS + 1, &s));
  EXPECT_EQ(-1, plan_step(REAL_20, AIR, HELIUM, 400, &step));
  // No bank is an unlimited source.
  ASSERT_EQ(0, supply_step(REAL_20, 12, step, fine, 0, &s));
  EXPECT_EQ(0, s.stop_count);
  EXPECT_FALSE(s.boosted);
}

// Random plans, followed step by step with random banks for some gases:
// every step passes check_step, each step's amount reaches its printed
// reading, and a bank used by a later step starts where the earlier left
// it (the top gas's bank is the oxygen's when both are air-free nitrox,
// so here each gas has a bank of its own).
TEST(SupplyStep, ConservesGasOverRandomFillsAndBanks) {
  std::mt19937 rng(15122026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  int steps = 0, stops = 0, boosts = 0, shorts = 0, real = 0;
  for (int i = 0; i < 600; ++i) {
    bool psi = uniform(0, 3) == 0;
    Conditions c = {uniform(0, 3) != 0, uniform(-400, 800) / 10.0, psi, AIR};
    double unit = unit_per_bar(c);
    GasMix target = {uniform(100, 400) / 1000.0, 0, uniform(100, 300) * unit};
    target.he = uniform(0, 900 - static_cast<int>(target.o2 * 1000)) / 1000.0;
    GasMix start = c.real ? AIR : GasMix{0, 0, 0};
    if (uniform(0, 1) != 0) start = {0.21, 0, uniform(0, 80) * unit};
    BlendPlan plan;
    if (compute_blend(target, start, c, &plan) < 0) continue;
    double litres = uniform(30, 300) / 10.0;
    BankCylinder banks[3][MAX_BANKS];
    int count[3];
    for (int g = 0; g < 3; ++g) {
      count[g] = uniform(0, 4);
      for (int k = 0; k < count[g]; ++k)
        banks[g][k] = {uniform(50, 500) / 10.0, uniform(0, 3000) / 10.0 * unit};
    }
    const GasMix gases[3] = {HELIUM, OXYGEN, AIR};
    const double amounts[3] = {plan.he, plan.o2, plan.top};
    GasMix before = start;
    if (plan.start != std::round(start.pressure)) before.pressure = plan.start;
    double reading = plan.start;
    PlanStep previous;
    for (int g = 0; g < 3; ++g) {
      reading += amounts[g];
      char what[120];
      std::snprintf(what, sizeof what, "plan %d gas %d %s T=%g %g L", i, g,
                    c.real ? "real" : "ideal", c.temperature, litres);
      SCOPED_TRACE(what);
      PlanStep step;
      ASSERT_EQ(0, plan_step(c, before, gases[g], reading, &step));
      if (c.real && step.added > 0) {
        EXPECT_NEAR(reading,
                    reading_of(before, step.held, gases[g], step.added, c),
                    1e-3 * unit);
      }
      if (g > 0) {
        // Carried over from the step before, the same amounts.
        PlanStep next;
        ASSERT_EQ(0, plan_next_step(c, previous, gases[g], reading, &next));
        // Each search ends within 0.01 kPa, about 4e-6 mol/L at these
        // temperatures, and the carried density holds the last one's error.
        double tolerance = c.real ? 2e-5 : 0;
        EXPECT_NEAR(step.held, next.held, tolerance);
        EXPECT_NEAR(step.added, next.added, tolerance);
        if (c.real) {
          EXPECT_NEAR(step.before.o2, next.before.o2, 1e-9);
          EXPECT_NEAR(step.before.he, next.before.he, 1e-9);
        }
      }
      previous = step;
      BankCylinder was[MAX_BANKS];
      std::copy(banks[g], banks[g] + count[g], was);
      StepSupply s;
      ASSERT_EQ(0, supply_step(c, litres, step, banks[g], count[g], &s));
      check_step(c, litres, step, was, banks[g], count[g], s);
      if (step.added == 0) {
        EXPECT_EQ(0, s.stop_count);
      }
      ++steps;
      stops += s.stop_count;
      boosts += s.boosted && s.short_gas == 0;
      shorts += s.short_gas > 0;
      real += c.real;
      if (HasFailure()) return;
      if (c.real) {
        ASSERT_EQ(0, mix_after_step(step, &before));
      } else {
        before.pressure = reading;
      }
    }
  }
  std::printf("%d steps (%d real): %d stops, %d boosted, %d short\n", steps,
              real, stops, boosts, shorts);
  EXPECT_GT(real, 500);
  EXPECT_GT(stops, 500);
  EXPECT_GT(boosts, 50);
  EXPECT_GT(shorts, 30);
}

// A bank holds one gas, pure or a top gas, and GERG-2008 follows it up to
// 700 bar absolute: at every temperature a plan accepts, the density solved
// for a pressure gives that pressure back, and it rises with the pressure.
TEST(BankGas, GergSolvesEveryBankGasUpTo700Bar) {
  const GasMix gases[] = {HELIUM,          OXYGEN,           AIR,
                          {0, 0, 0},       {0.32, 0, 0},     {0.40, 0, 0},
                          {0.18, 0.45, 0}, {0.10, 0.70, 0},  {0, 0.50, 0},
                          {0.99, 0, 0},    {0.005, 0.99, 0}, {0.50, 0.49, 0}};
  int states = 0;
  for (int celsius = -40; celsius <= 80; celsius += 10) {
    for (GasMix gas : gases) {
      SCOPED_TRACE(std::to_string(celsius) + " C, " + std::to_string(gas.o2) +
                   "/" + std::to_string(gas.he));
      double last = 0;
      for (int bar = 1; bar <= 700; bar += bar < 690 ? 3 : 1) {
        double kpa = bar * 100.0;
        double density = -1;
        ASSERT_EQ(
            0, density_at(celsius + 273.15, kpa, composition_of(gas), &density))
            << bar << " bar";
        EXPECT_NEAR(
            kpa, pressure_kpa(celsius + 273.15, density, composition_of(gas)),
            1e-9 * kpa)
            << bar << " bar";
        EXPECT_GT(density, last) << bar << " bar";
        last = density;
        ++states;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(states, 30000);
}

// What every bank lost, as free gas: the unit times litres for ideal gas,
// moles for real gas, summed over its cylinders.
double bank_loss(Conditions c, GasMix gas, const BankCylinder* before,
                 const BankCylinder* after, int count) {
  double amount = 0;
  for (int k = 0; k < count; ++k)
    amount += lost(before[k], before[k].reading, after[k].reading, gas, c);
  return as_free_gas(amount, c);
}

// Checks a whole fill's banks against its free gas: each bank loses what
// its step adds less what is short, and a step whose printed amount is 0
// opens no bank and moves nothing.
void check_fill_banks(const FillRecord& r, const Quantities& typed) {
  const Conditions& c = r.conditions;
  const GasMix gases[STEP_GASES] = {HELIUM, OXYGEN, c.top};
  const double gas[STEP_GASES] = {r.gas.he, r.gas.o2, r.gas.top};
  for (int i = 0; i < STEP_GASES; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    int count = typed.bank_count[i];
    if (count == 0) continue;
    const StepSupply& s = r.supply[i];
    double loss =
        bank_loss(c, gases[i], typed.bank[i], r.quantities.bank[i], count);
    EXPECT_NEAR(gas[i] - s.short_gas, loss, 1e-7 * std::fmax(gas[i], 1));
    if (r.step[i].add == 0) {
      EXPECT_EQ(0, gas[i]);
      EXPECT_EQ(0, s.stop_count);
      EXPECT_FALSE(s.boosted);
    }
  }
}

// A fill as the front end hands it over: typed mixes, banks, a volume.
struct BankedFill {
  GasMix target;
  GasMix start;
  Conditions conditions;
  Quantities quantities;
};

int plan_fill(const BankedFill& f, FillRecord* r) {
  *r = {};
  r->start_given = true;
  return compute_fill_plan(f.target, f.start, f.conditions, f.quantities,
                           DETAIL_STEPS, r);
}

// Random fills in both models, with starts typed to halves and tenths
// (whose readings are printed rounded while the cylinder holds the typed
// pressure) and banks up to 700 bar absolute for real gas: what the banks
// lose is what the cylinder gains, less what is short, in every step.
TEST(FillSupply, BanksLoseWhatTheCylinderGainsLessWhatIsShort) {
  std::mt19937 rng(19122026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  int fills = 0, real = 0, fractional = 0, high_banks = 0, stops = 0;
  int shorts = 0;
  for (int n = 0; n < 1500; ++n) {
    BankedFill f = {};
    bool psi = uniform(0, 3) == 0;
    f.conditions = {uniform(0, 1) == 1, uniform(-400, 800) / 10.0, psi, AIR};
    if (uniform(0, 4) == 0) f.conditions.top = {0.32, 0, 0};
    const Conditions& c = f.conditions;
    double unit = unit_per_bar(c);
    f.target = {uniform(100, 400) / 1000.0, 0,
                std::round(uniform(1000, 3000) * unit) / 10};
    f.target.he =
        uniform(0, 700 - static_cast<int>(f.target.o2 * 1000)) / 1000.0;
    // Starts typed whole, to a half or to a tenth.
    const double fractions[] = {0, 0.5, 0.1, 0.3, 0.7, 0.9};
    f.start = {0.21, uniform(0, 1) * 0.35,
               std::round(uniform(0, 90) * unit) + fractions[uniform(0, 5)]};
    Quantities& q = f.quantities;
    q.has_volume = true;
    q.litres = uniform(30, 300) / 10.0;
    // Real banks up to 698 bar, 700 absolute; ideal ones as high.
    for (int g = 0; g < STEP_GASES; ++g) {
      q.bank_count[g] = uniform(0, 3);
      for (int k = 0; k < q.bank_count[g]; ++k) {
        double reading = uniform(0, 6980) / 10.0;
        high_banks += reading > 350;
        q.bank[g][k] = {uniform(50, 500) / 10.0, std::floor(reading * unit)};
      }
    }
    char what[200];
    std::snprintf(
        what, sizeof what, "%s%s --temp=%g --top=%g/0 %g/%g@%g %g/%g@%g, %g L",
        c.real ? "-r " : "", c.psi ? "--psi " : "", c.temperature,
        c.top.o2 * 100, f.target.o2 * 100, f.target.he * 100, f.target.pressure,
        f.start.o2 * 100, f.start.he * 100, f.start.pressure, q.litres);
    SCOPED_TRACE(what);
    FillRecord r;
    if (plan_fill(f, &r) < 0) {
      // Only an unreachable target is refused; banks are always followed.
      ASSERT_EQ(REASON_UNREACHABLE, r.refusal.reason);
      continue;
    }
    ++fills;
    real += c.real;
    fractional += f.start.pressure != std::floor(f.start.pressure);
    for (const StepSupply& s : r.supply) {
      stops += s.stop_count;
      shorts += s.short_gas > 0;
    }
    check_fill_banks(r, f.quantities);
    if (HasFailure()) return;
  }
  std::printf(
      "%d fills (%d real, %d from fractional starts): %d stops, "
      "%d short, %d bank cylinders above 350 bar\n",
      fills, real, fractional, stops, shorts, high_banks);
  EXPECT_GT(fills, 800);
  EXPECT_GT(real, 400);
  EXPECT_GT(fractional, 400);
  EXPECT_GT(stops, 1000);
  EXPECT_GT(shorts, 40);
}

// The README's fill from banks: helium first, the oxygen bank's 180 bar
// stands below the cylinder's 195 and the booster does all the oxygen;
// oxygen first, the oxygen goes in at 60 bar, straight from the bank.  The
// helium is boosted either way, and each bank loses what its step takes.
TEST(FillSupply, OxygenFirstFillsTheOxygenStraightFromItsBank) {
  BankedFill f = {{0.10, 0.70, 232}, {0.18, 0.45, 60}, REAL_20, {}};
  Quantities& q = f.quantities;
  q.has_volume = true;
  q.litres = 24;
  q.bank_count[STEP_HELIUM] = 3;
  q.bank[STEP_HELIUM][0] = {50, 120};
  q.bank[STEP_HELIUM][1] = {50, 150};
  q.bank[STEP_HELIUM][2] = {50, 200};
  q.bank_count[STEP_OXYGEN] = 1;
  q.bank[STEP_OXYGEN][0] = {50, 180};
  FillRecord helium_first;
  ASSERT_EQ(0, plan_fill(f, &helium_first));
  EXPECT_EQ(0, helium_first.supply[STEP_OXYGEN].stop_count);
  EXPECT_TRUE(helium_first.supply[STEP_OXYGEN].boosted);
  check_fill_banks(helium_first, q);

  f.conditions.o2_first = true;
  FillRecord r;
  ASSERT_EQ(0, plan_fill(f, &r));
  const StepSupply& oxygen = r.supply[STEP_OXYGEN];
  ASSERT_EQ(1, oxygen.stop_count);
  EXPECT_FALSE(oxygen.boosted);
  EXPECT_EQ(60, r.start_reading);
  EXPECT_EQ(r.step[STEP_OXYGEN].reading, oxygen.stop[0].reading);
  EXPECT_LT(r.step[STEP_OXYGEN].reading, r.step[STEP_HELIUM].reading);
  EXPECT_EQ(3, r.supply[STEP_HELIUM].stop_count);
  EXPECT_TRUE(r.supply[STEP_HELIUM].boosted);
  check_fill_banks(r, q);
}

// Random fills from banks under a booster with a floor, and with none.  A
// booster never draws a bank cylinder below its floor, and where a step is
// short every one stands at or below it.  Without a booster a fill is
// refused exactly where a booster would have run, at the first such step
// in the order filled; the pressure offered instead fills without one and
// one whole unit more does not; oxygen first is offered exactly where it
// fills the target.
TEST(FillSupply, WithoutABoosterTheCascadeAloneAndWhatItMakes) {
  std::mt19937 rng(22112026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  int fills = 0, refused = 0, offered = 0, o2_first_offers = 0, shorts = 0;
  for (int n = 0; n < 1000; ++n) {
    BankedFill f = {};
    bool psi = uniform(0, 3) == 0;
    f.conditions = {uniform(0, 1) == 1, uniform(-400, 800) / 10.0, psi, AIR};
    f.conditions.o2_first = uniform(0, 2) == 0;
    const Conditions& c = f.conditions;
    double unit = unit_per_bar(c);
    f.target = {uniform(100, 400) / 1000.0, 0,
                std::round(uniform(1000, 3000) * unit) / 10};
    f.target.he =
        uniform(0, 700 - static_cast<int>(f.target.o2 * 1000)) / 1000.0;
    f.start = {0.21, uniform(0, 1) * 0.35, std::round(uniform(0, 90) * unit)};
    Quantities& q = f.quantities;
    q.has_volume = true;
    q.litres = uniform(30, 300) / 10.0;
    for (int g = 0; g < STEP_GASES; ++g) {
      q.bank_count[g] = uniform(0, 3);
      for (int k = 0; k < q.bank_count[g]; ++k)
        q.bank[g][k] = {uniform(50, 500) / 10.0,
                        std::floor(uniform(0, 3500) / 10.0 * unit)};
    }
    q.booster.floor =
        uniform(0, 1) * std::floor(uniform(0, 1500) / 10.0 * unit);
    char what[200];
    std::snprintf(what, sizeof what,
                  "%s%s%s --temp=%g --booster-floor=%g %g/%g@%g %g/%g@%g, %g L",
                  c.real ? "-r " : "", c.psi ? "--psi " : "",
                  c.o2_first ? "--o2-first " : "", c.temperature,
                  q.booster.floor, f.target.o2 * 100, f.target.he * 100,
                  f.target.pressure, f.start.o2 * 100, f.start.he * 100,
                  f.start.pressure, q.litres);
    SCOPED_TRACE(what);
    FillRecord boosted;
    int status = plan_fill(f, &boosted);
    BankedFill none = f;
    none.quantities.booster = {0, true};
    FillRecord r;
    if (status < 0) {
      ASSERT_EQ(-1, plan_fill(none, &r));
      EXPECT_EQ(boosted.refusal.reason, r.refusal.reason);
      continue;
    }
    ++fills;
    check_fill_banks(boosted, q);
    // The floor: short steps drew every bank cylinder down to it.
    int first_boosted = -1;
    for (int k = 0; k < STEP_GASES; ++k) {
      int i = step_in_order(c, k);
      if (q.bank_count[i] == 0) continue;
      const StepSupply& s = boosted.supply[i];
      // A step the cascade did not finish: boosted, or short where the
      // floor left the booster nothing to draw.
      if ((s.boosted || s.short_gas > 0) && first_boosted < 0)
        first_boosted = i;
      if (!(s.short_gas > 0)) continue;
      ++shorts;
      for (int b = 0; b < q.bank_count[i]; ++b)
        EXPECT_LE(boosted.quantities.bank[i][b].reading, q.booster.floor);
    }

    int none_status = plan_fill(none, &r);
    if (first_boosted < 0) {
      // No booster ran: the same fill, the same banks.
      ASSERT_EQ(0, none_status);
      check_fill_banks(r, none.quantities);
      for (int i = 0; i < STEP_GASES; ++i)
        for (int b = 0; b < q.bank_count[i]; ++b)
          EXPECT_EQ(boosted.quantities.bank[i][b].reading,
                    r.quantities.bank[i][b].reading);
      continue;
    }
    ++refused;
    ASSERT_EQ(-1, none_status);
    ASSERT_EQ(ERROR_SUPPLY, r.refusal.code);
    ASSERT_EQ(REASON_NO_BOOSTER, r.refusal.reason);
    EXPECT_EQ(first_boosted, r.shortfall.step);
    EXPECT_FALSE(r.shortfall.topoff);
    EXPECT_LT(r.shortfall.reached, r.step[first_boosted].reading);
    BankedFill lower = none;
    FillRecord probe;
    if (r.shortfall.has_pressure) {
      ++offered;
      lower.target.pressure = r.shortfall.pressure;
      EXPECT_LT(r.shortfall.pressure, f.target.pressure);
      EXPECT_EQ(0, plan_fill(lower, &probe));
      // One whole unit more, up to the pressure asked for, does not.
      lower.target.pressure = r.shortfall.pressure + 1;
      if (lower.target.pressure <= f.target.pressure) {
        EXPECT_EQ(-1, plan_fill(lower, &probe));
      }
    } else {
      // Not even the lowest whole pressure from this start fills.
      lower.target.pressure = std::fmax(1, std::ceil(f.start.pressure));
      if (lower.target.pressure < f.target.pressure) {
        EXPECT_EQ(-1, plan_fill(lower, &probe));
      }
    }
    BankedFill oxygen_first = none;
    oxygen_first.conditions.o2_first = true;
    bool fills_o2_first = plan_fill(oxygen_first, &probe) == 0;
    EXPECT_EQ(!c.o2_first && fills_o2_first, r.shortfall.o2_first);
    o2_first_offers += r.shortfall.o2_first;
    if (HasFailure()) return;
  }
  std::printf(
      "%d fills, %d short with a booster; without one %d refused, %d with a "
      "pressure offered, %d with oxygen first\n",
      fills, shorts, refused, offered, o2_first_offers);
  EXPECT_GT(fills, 600);
  EXPECT_GT(shorts, 100);
  EXPECT_GT(refused, 300);
  EXPECT_GT(offered, 250);
  EXPECT_GT(o2_first_offers, 5);
}

// The faults that conservation over whole fills caught, each as typed.
TEST(FillSupply, FaultsOfTheBanks) {
  const Conditions real_psi = {true, 20, true, AIR};
  auto bank = [](int gas, double litres, double reading) {
    Quantities q = {};
    q.has_volume = true;
    q.litres = 12;
    q.bank_count[gas] = 1;
    q.bank[gas][0] = {litres, reading};
    return q;
  };
  FillRecord r;

  // --volume=12 --he-bank=50@200 21/27@200 21/35@151.5: 1 bar of helium
  // from 151.5 to 152.5 (printed 152 and 152) opened no bank.  It is 12 l,
  // 0.24 bar of the bank cylinder, which the cylinder's 151.5 lies below.
  BankedFill half = {{0.21, 0.27, 200},
                     {0.21, 0.35, 151.5},
                     IDEAL_BAR,
                     bank(STEP_HELIUM, 50, 200)};
  ASSERT_EQ(0, plan_fill(half, &r));
  EXPECT_EQ(1, r.step[STEP_HELIUM].add);
  EXPECT_EQ(12, r.gas.he);
  ASSERT_EQ(1, r.supply[STEP_HELIUM].stop_count);
  EXPECT_DOUBLE_EQ(199.76, r.quantities.bank[STEP_HELIUM][0].reading);
  EXPECT_EQ(152, r.supply[STEP_HELIUM].stop[0].reading);  // as printed
  EXPECT_FALSE(r.supply[STEP_HELIUM].boosted);
  check_fill_banks(r, half.quantities);

  // --he-bank=50@230 --o2-bank=50@230 --top-bank=50@230 26/17@232
  // 21/0@128.5: the banks lost 480, 288 and 480 l, the fill took 468, 300
  // and 468.  Now each loses what it gives: 230 - 468 / 50 = 220.64,
  // 230 - 300 / 50 = 224.
  BankedFill three = {{0.26, 0.17, 232}, {0.21, 0, 128.5}, IDEAL_BAR, {}};
  three.quantities = bank(STEP_HELIUM, 50, 230);
  for (int g = STEP_OXYGEN; g < STEP_GASES; ++g) {
    three.quantities.bank_count[g] = 1;
    three.quantities.bank[g][0] = {50, 230};
  }
  ASSERT_EQ(0, plan_fill(three, &r));
  EXPECT_EQ(468, r.gas.he);
  EXPECT_EQ(300, r.gas.o2);
  EXPECT_EQ(468, r.gas.top);
  EXPECT_NEAR(220.64, r.quantities.bank[STEP_HELIUM][0].reading, 1e-12);
  EXPECT_NEAR(224, r.quantities.bank[STEP_OXYGEN][0].reading, 1e-12);
  EXPECT_NEAR(220.64, r.quantities.bank[STEP_TOP][0].reading, 1e-12);
  // The cylinder's readings beside the banks are the steps' printed ones.
  EXPECT_EQ(168, r.supply[STEP_HELIUM].stop[0].reading);
  EXPECT_EQ(192, r.supply[STEP_OXYGEN].stop[0].reading);
  EXPECT_EQ(232, r.supply[STEP_TOP].boost_to);
  check_fill_banks(r, three.quantities);

  // -r --he-bank=50@400 32/0@200: refused for a bank the fill never opens.
  BankedFill unused = {
      {0.32, 0, 200}, AIR, REAL_20, bank(STEP_HELIUM, 50, 400)};
  ASSERT_EQ(0, plan_fill(unused, &r));
  EXPECT_EQ(0, r.supply[STEP_HELIUM].stop_count);
  EXPECT_EQ(400, r.quantities.bank[STEP_HELIUM][0].reading);

  // -r --psi --he-bank=50@6000 18/45@3000: a common storage pressure, 414
  // bar, refused as beyond 350 bar.
  BankedFill storage = {
      {0.18, 0.45, 3000}, AIR, real_psi, bank(STEP_HELIUM, 50, 6000)};
  ASSERT_EQ(0, plan_fill(storage, &r));
  ASSERT_EQ(1, r.supply[STEP_HELIUM].stop_count);
  EXPECT_FALSE(r.supply[STEP_HELIUM].boosted);
  check_fill_banks(r, storage.quantities);

  // -r --psi --volume=3 --he-bank=1000@3167 32/0@929 10/0@568.8: "add 0
  // psi" of helium, from 568.8 to the printed 569, opened the bank.
  BankedFill nothing = {{0.32, 0, 929},
                        {0.10, 0, 568.8},
                        real_psi,
                        bank(STEP_HELIUM, 1000, 3167)};
  nothing.quantities.litres = 3;
  ASSERT_EQ(0, plan_fill(nothing, &r));
  EXPECT_EQ(0, r.step[STEP_HELIUM].add);
  EXPECT_EQ(0, r.gas.he);
  EXPECT_EQ(0, r.supply[STEP_HELIUM].stop_count);
  EXPECT_EQ(3167, r.quantities.bank[STEP_HELIUM][0].reading);
  check_fill_banks(r, nothing.quantities);
}

}  // namespace
