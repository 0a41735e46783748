#include "blend/best.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gas/gerg.h"

namespace {

// Molar masses (g/mol) as the tests take them, typed again here so that a
// slip in the calculator's own table shows.
double molar_mass(double o2, double he) {
  return o2 * 31.9988 + he * 4.002602 + (1 - o2 - he) * 28.0134;
}

BestLimits limits(double ppo2, double end, bool o2_narcotic, double density) {
  BestLimits l = DEFAULT_LIMITS;
  l.ppo2 = ppo2;
  l.end_given = end >= 0;
  if (l.end_given) l.end = end;
  l.o2_narcotic = o2_narcotic;
  l.density = density;
  return l;
}

// The density a GERG-2008 check value stands for, in g/L, against the
// calculator's at the depth of the same pressure: 1 atm is 0 ft, and 50 bar
// is 490 m at 1 bar per 10 m.  The check values come from an independent
// implementation of the equation (gerg2008/check-values.csv; the gerg tests
// hold all 162), so this checks the pressure of a depth, the molar masses
// and the product, not the equation again.
TEST(Best, DensityIsTheCheckValuesMolarDensityTimesTheMolarMass) {
  struct Check {
    double depth;
    DepthUnit unit;
    double o2;
    double he;
    double molar_density;  // mol/L at 293.15 K
  };
  constexpr Check CHECKS[] = {
      {0, DEPTH_FEET, 0.18, 0.45, 0.0415541298051},
      {0, DEPTH_FEET, 0.21, 0, 0.0415856836536},
      {0, DEPTH_FEET, 0.12, 0.65, 0.0415484215822},
      {490, DEPTH_METRES, 0.18, 0.45, 2.00575699642},
      {490, DEPTH_METRES, 0.21, 0.35, 2.01533828288},
      {490, DEPTH_METRES, 0.10, 0.70, 1.99405505449},
      {490, DEPTH_METRES, 0.50, 0.50, 2.00902326988},
      {490, DEPTH_METRES, 0.32, 0, 2.08146454594},
  };
  for (const Check& c : CHECKS) {
    SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.o2) + "/" +
                 std::to_string(c.he));
    double density = 0;
    ASSERT_EQ(0, density_at_depth(c.depth, c.o2, c.he, c.unit, 20, &density));
    double expected = c.molar_density * molar_mass(c.o2, c.he);
    EXPECT_NEAR(expected, density, 1e-9 * expected);
  }
}

// Each case worked by hand from the formulas: ambient P = 1 + D/10 bar (1 +
// D/33 atm), oxygen the largest whole percent with o * P <= ppO2, helium the
// least with END = (D + 10)(1 - he) - 10 <= E (or (D + 10) n2 / 0.79 - 10),
// then more until the density P M / (Z R T) at 20 C is within the limit;
// Z - 1 grows about linearly with pressure, and is read off the check
// values at 1 atm and 50 bar of the nearest mix (18/45: 1.0032 at 7 bar).
TEST(Best, TableOfDepthsAndLimitsWorkedByHand) {
  struct Case {
    const char* what;
    double depth;
    BestLimits limits;
    double ppo2;
    double end;      // oxygen narcotic
    double density;  // g/L, by hand to 0.01
    DepthUnit unit;
    int o2;
    int he;
    BestBy o2_by;
    BestBy he_by;
    int he_for_end;
  };
  const Case CASES[] = {
      // 7 bar: 1.4 / 7 is 20 % exactly.  END alone wants 70 (1 - he) <= 40,
      // 43 %; 20/43 weighs 18.49 g/mol, 0.2872 mol/L at 7 bar ideal, 5.29
      // g/L real, 20/44 5.22, 20/45 (18.01 g/mol) 5.155.
      {"60 m", 60, DEFAULT_LIMITS, 1.40, 28.5, 5.155, DEPTH_METRES, 20, 45,
       BY_PPO2, BY_DENSITY, 43},
      // 5 bar: 28 % exactly (1.4 / 5 in doubles is 0.27999...); END wants
      // 50 (1 - he) <= 40, 20 %; 24.33 g/mol at 0.2051 mol/L is 4.99 g/L.
      {"40 m", 40, DEFAULT_LIMITS, 1.40, 30.0, 4.99, DEPTH_METRES, 28, 20,
       BY_PPO2, BY_END, 20},
      // 4 bar: 35 %, and no helium: the END is the depth, 30 m, the limit.
      {"30 m", 30, DEFAULT_LIMITS, 1.40, 30.0, 4.83, DEPTH_METRES, 35, 0,
       BY_PPO2, BY_NONE, 0},
      // The surface: oxygen is capped at 100 %, decided by nothing.
      {"surface", 0, DEFAULT_LIMITS, 1.00, 0.0, 1.31, DEPTH_METRES, 100, 0,
       BY_NONE, BY_NONE, 0},
      // 11 bar: 12 %; END alone 64 %; M = 28.49 - 24.01 he must reach 11.5,
      // 71 % (5.13 g/L; 70 % is 5.24).
      {"100 m", 100, DEFAULT_LIMITS, 1.32, 21.9, 5.13, DEPTH_METRES, 12, 71,
       BY_PPO2, BY_DENSITY, 64},
      // 1.6 / 7 = 22.9: 22 %; 22/44 is 5.25 g/L, 22/45 5.18.
      {"60 m at ppO2 1.6", 60, limits(1.6, -1, true, 5.2), 1.54, 28.5, 5.18,
       DEPTH_METRES, 22, 45, BY_PPO2, BY_DENSITY, 43},
      // 1.61 / 7 is 23 % exactly.
      {"60 m at ppO2 1.61", 60, limits(1.61, -1, true, 5.2), 1.61, 28.5, 5.19,
       DEPTH_METRES, 23, 45, BY_PPO2, BY_DENSITY, 43},
      // Nitrogen alone narcotic: 70 n2 / 0.79 <= 40, n2 <= 0.4514, 35 %
      // helium; 20/35 is 5.84 g/L, within 6.2.
      {"60 m with oxygen not narcotic", 60, limits(1.4, -1, false, 6.2), 1.40,
       35.5, 5.84, DEPTH_METRES, 20, 35, BY_PPO2, BY_END, 35},
      // 6 bar: 23 %; END 40 m wants 17 %, but 23/17 is 6.1 g/L: 23/32 is
      // 5.22, 23/33 5.16.
      {"50 m with END 40 m", 50, limits(1.4, 40, true, 5.2), 1.38, 30.2, 5.16,
       DEPTH_METRES, 23, 33, BY_PPO2, BY_DENSITY, 17},
      // 7.06 atm: 19 %; END 100 ft wants 233 (1 - he) <= 133, 43 %; 19/45
      // is 5.26 g/L, 19/46 5.19.
      {"200 ft", 200, DEFAULT_LIMITS, 1.34, 92.8, 5.19, DEPTH_FEET, 19, 46,
       BY_PPO2, BY_DENSITY, 43},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    BestRecord r;
    ASSERT_EQ(0, compute_best(c.depth, c.unit, c.limits, &r));
    EXPECT_EQ(c.o2 * 10, r.o2_tenths);
    EXPECT_EQ(c.he * 10, r.he_tenths);
    EXPECT_EQ(c.o2_by, r.o2_by);
    EXPECT_EQ(c.he_by, r.he_by);
    EXPECT_EQ(c.he_for_end * 10, r.he_for_end_tenths);
    EXPECT_NEAR(c.ppo2, r.figures.ppo2, 0.005);
    EXPECT_NEAR(c.end, r.figures.end_narcotic, 0.05);
    EXPECT_NEAR(c.density, r.figures.density, 0.01);
    EXPECT_EQ(BREAKS_NOTHING, r.figures.breaks);
  }
}

TEST(Best, RefusesWhereNoMixKeepsALimit) {
  struct Case {
    const char* what;
    double depth;
    BestLimits limits;
    unsigned failed;
  };
  const Case CASES[] = {
      // 31 bar: 4 % oxygen; even 4/96, without nitrogen, is 6.4 g/L.
      {"300 m", 300, DEFAULT_LIMITS, BREAKS_DENSITY},
      // 21 bar: 0.16 allows 0.76 % oxygen, no whole percent.
      {"ppO2 0.16 at 200 m", 200, limits(0.16, -1, true, 5.2), BREAKS_PPO2},
      // 11 bar, 12 % oxygen: END 0 wants 110 (1 - he) <= 10, he 91 %.
      {"END 0 at 100 m", 100, limits(1.4, 0, true, 5.2), BREAKS_END},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    BestRecord r;
    EXPECT_EQ(-1, compute_best(c.depth, DEPTH_METRES, c.limits, &r));
    EXPECT_EQ(c.failed, r.failed);
    EXPECT_FALSE(r.no_state);
  }
}

// The standard gases of a shop at 75 m (8.5 bar) and at 60 m, by hand:
// 21/35 and 18/45 are above ppO2 1.4 (1.79, 1.53) and END 30 m (45.3,
// 36.8); 15/55 weighs 15.4 g/mol, 5.37 g/L; 12/65 keeps all three.
TEST(Best, ChoosesTheStandardGasWithLeastHeliumThenMostOxygen) {
  BestLimits shop = DEFAULT_LIMITS;
  const StandardGas GASES[] = {
      {210, 350}, {180, 450}, {150, 550}, {120, 650}, {100, 700}};
  shop.standard_count = 5;
  for (int i = 0; i < 5; ++i) shop.standard[i] = GASES[i];
  BestRecord r;
  ASSERT_EQ(0, compute_best(75, DEPTH_METRES, shop, &r));
  EXPECT_EQ(3, r.chosen);
  EXPECT_EQ(120, r.o2_tenths);
  EXPECT_EQ(650, r.he_tenths);
  EXPECT_EQ(BY_STANDARD, r.o2_by);
  const unsigned BREAKS[] = {BREAKS_PPO2 | BREAKS_END | BREAKS_DENSITY,
                             BREAKS_PPO2 | BREAKS_END | BREAKS_DENSITY,
                             BREAKS_DENSITY, BREAKS_NOTHING, BREAKS_NOTHING};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BREAKS[i], r.candidate_breaks[i]);
  EXPECT_EQ(5, r.minimum_depth);  // 10 (180 - 120) / 120

  // Two gases with 45 % helium both keep the limits at 60 m: the one with
  // more oxygen, 20/45 at ppO2 1.40 exactly, is chosen.
  BestLimits tie = DEFAULT_LIMITS;
  tie.standard_count = 3;
  tie.standard[0] = {180, 450};
  tie.standard[1] = {200, 450};
  tie.standard[2] = {150, 550};
  ASSERT_EQ(0, compute_best(60, DEPTH_METRES, tie, &r));
  EXPECT_EQ(1, r.chosen);

  // A gas hypoxic at the depth is never chosen: 10/70 at 5 m is ppO2 0.15.
  BestLimits deep_only = DEFAULT_LIMITS;
  deep_only.standard_count = 1;
  deep_only.standard[0] = {100, 700};
  EXPECT_EQ(-1, compute_best(5, DEPTH_METRES, deep_only, &r));
  EXPECT_EQ(static_cast<unsigned>(BREAKS_HYPOXIC), r.candidate_breaks[0]);
  EXPECT_EQ(-1, r.chosen);
}

// The mix's figures as the test works them out itself, in doubles.
double ambient(double depth, DepthUnit unit) {
  return unit == DEPTH_FEET ? 1 + depth / 33 : 1 + depth / 10;
}

double end_of(double depth, DepthUnit unit, int o2, int he, bool narcotic) {
  double surface = unit == DEPTH_FEET ? 33 : 10;
  double n2 = (100 - o2 - he) / 100.0;
  if (narcotic) return (depth + surface) * (1 - he / 100.0) - surface;
  return (depth + surface) * n2 / 0.79 - surface;
}

double density_of(double depth, DepthUnit unit, int o2, int he) {
  double kpa = ambient(depth, unit) * (unit == DEPTH_FEET ? 101.325 : 100);
  Composition x = {o2 / 100.0, he / 100.0, (100 - o2 - he) / 100.0};
  double molar = 0;
  EXPECT_EQ(0, density_at(293.15, kpa, x, &molar));
  return molar * molar_mass(x.o2, x.he);
}

// Over depths in both units and sets of limits: the mix keeps all three,
// and one whole percent more oxygen breaks ppO2, one less helium breaks the
// limit the record names as deciding it.
TEST(Best, TheMixKeepsEveryLimitAndOnePercentLessBreaksTheNamedOne) {
  const BestLimits SETS[] = {DEFAULT_LIMITS, limits(1.6, -1, true, 6.2),
                             limits(1.2, -1, false, 5.2),
                             limits(1.4, 25, true, 4.5)};
  constexpr double SLACK = 1e-9;
  int cases = 0;
  for (DepthUnit unit : {DEPTH_METRES, DEPTH_FEET}) {
    double step = unit == DEPTH_FEET ? 13 : 4;
    for (const BestLimits& l : SETS) {
      for (int k = 0; k <= 40; ++k) {
        double depth = k * step;
        BestLimits given = l;
        if (given.end_given && given.end > depth) given.end_given = false;
        BestRecord r;
        if (compute_best(depth, unit, given, &r) != 0) continue;
        ++cases;
        SCOPED_TRACE(std::to_string(depth) +
                     (unit == DEPTH_FEET ? " ft" : " m"));
        int o2 = r.o2_tenths / 10;
        int he = r.he_tenths / 10;
        double p = ambient(depth, unit);
        double end = r.limits.end;
        bool narcotic = l.o2_narcotic;
        EXPECT_LE(o2 / 100.0 * p, l.ppo2 + SLACK);
        EXPECT_LE(end_of(depth, unit, o2, he, narcotic), end + SLACK);
        EXPECT_LE(density_of(depth, unit, o2, he), l.density);
        if (r.o2_by == BY_PPO2) {
          EXPECT_GT((o2 + 1) / 100.0 * p, l.ppo2 + SLACK);
        } else {
          EXPECT_EQ(100, o2);
        }
        if (r.he_by == BY_END) {
          EXPECT_GT(end_of(depth, unit, o2, he - 1, narcotic), end + SLACK);
        } else if (r.he_by == BY_DENSITY) {
          EXPECT_GT(density_of(depth, unit, o2, he - 1), l.density);
        } else {
          EXPECT_EQ(0, he);
        }
      }
    }
  }
  EXPECT_GT(cases, 250);
}

}  // namespace
