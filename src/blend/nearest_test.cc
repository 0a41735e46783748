// Why a target is refused, and the nearest mix that plans instead.  Every
// nearest mix is held against a brute force over the grid of tenths: it
// plans, and no mix before it in the rule's order does.  The reasons are
// held against the balances followed at the readings they name.

#include "blend/nearest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "blend/balance.h"
#include "blend/blend.h"

namespace {

constexpr Conditions REAL = {true, 20, false};
constexpr Conditions REAL_PSI = {true, 20, true};
constexpr Conditions IDEAL_PSI = {false, 20, true};

constexpr Conditions with_top(Conditions c, double o2_percent,
                              double he_percent) {
  c.top = {o2_percent / 100, he_percent / 100, 0};
  return c;
}

// A mix as the front end reads it when typed with one decimal.
constexpr GasMix typed(double o2_percent, double he_percent, double pressure) {
  return {o2_percent / 100, he_percent / 100, pressure};
}

GasMix grid_mix(int o2, int he, double pressure) {
  return {(o2 / 10.0) / 100, (he / 10.0) / 100, pressure};
}

int tenths(double fraction) {
  return static_cast<int>(std::lround(fraction * 1000));
}

std::string describe(GasMix target, GasMix start, Conditions c) {
  char text[200];
  std::snprintf(
      text, sizeof text, "%s%s--temp=%g --top=%g/%g %g/%g@%g from %g/%g@%g",
      c.real ? "-r " : "", c.psi ? "--psi " : "", c.temperature, c.top.o2 * 100,
      c.top.he * 100, target.o2 * 100, target.he * 100, target.pressure,
      start.o2 * 100, start.he * 100, start.pressure);
  return text;
}

bool plans(GasMix target, GasMix start, Conditions c) {
  BlendPlan plan;
  return compute_blend(target, start, c, &plan) == 0;
}

// The rule's order for a target on the grid: the larger change, the sum of
// the changes, more oxygen, less helium.
bool before(int o2, int he, int best_o2, int best_he, int to, int th) {
  int larger = std::max(std::abs(o2 - to), std::abs(he - th));
  int best_larger = std::max(std::abs(best_o2 - to), std::abs(best_he - th));
  if (larger != best_larger) return larger < best_larger;
  int sum = std::abs(o2 - to) + std::abs(he - th);
  int best_sum = std::abs(best_o2 - to) + std::abs(best_he - th);
  if (sum != best_sum) return sum < best_sum;
  if (o2 != best_o2) return o2 > best_o2;
  return he < best_he;
}

// Every mix of the grid whose larger change is at most that of the found
// one, planned one by one: none that comes before it in the order plans.
void expect_nothing_nearer(GasMix target, GasMix start, Conditions c,
                           GasMix found) {
  int to = tenths(target.o2);
  int th = tenths(target.he);
  int fo = tenths(found.o2);
  int fh = tenths(found.he);
  int reach = std::max(std::abs(fo - to), std::abs(fh - th));
  for (int o2 = to - reach; o2 <= to + reach; ++o2) {
    for (int he = th - reach; he <= th + reach; ++he) {
      if (o2 < 0 || he < 0 || o2 + he > 1000) continue;
      if (!before(o2, he, fo, fh, to, th)) continue;
      ASSERT_FALSE(plans(grid_mix(o2, he, target.pressure), start, c))
          << describe(target, start, c) << ": " << o2 << "/" << he
          << " plans, nearer than " << fo << "/" << fh;
    }
  }
}

// The nearest mix plans, prints as a command whose mix reads back as the
// very same numbers, and has nothing nearer.
void expect_nearest(GasMix target, GasMix start, Conditions c, GasMix* out) {
  GasMix found;
  ASSERT_EQ(nearest_reachable(target, start, c, &found), 0)
      << describe(target, start, c);
  EXPECT_EQ(found.pressure, target.pressure);
  EXPECT_TRUE(plans(found, start, c)) << describe(target, start, c);
  for (double fraction : {found.o2, found.he}) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%.1f", fraction * 100);
    double percent = -1;
    std::from_chars(text, text + n, percent);
    EXPECT_EQ(percent / 100, fraction) << text;
  }
  expect_nothing_nearer(target, start, c, found);
  *out = found;
}

struct Unreachable {
  const char* command;
  GasMix target;
  GasMix start;
  Conditions conditions;
};

// Targets that the calculator refuses, chosen to cover both models, both
// units, air, nitrox and helium-rich tops, empty and residual starts, near
// and far answers.
constexpr Unreachable UNREACHABLE[] = {
    {"vorn 10/50@200", typed(10, 50, 200), {0, 0, 0}, IDEAL_BAR},
    {"vorn --psi 10/50@2900", typed(10, 50, 2900), {0, 0, 0}, IDEAL_PSI},
    {"vorn 10/50@200 21/0@100", typed(10, 50, 200), typed(21, 0, 100),
     IDEAL_BAR},
    {"vorn --top=50/0 18/45@200",
     typed(18, 45, 200),
     {0, 0, 0},
     with_top(IDEAL_BAR, 50, 0)},
    {"vorn --top=10/50 21/0@200",
     typed(21, 0, 200),
     {0, 0, 0},
     with_top(IDEAL_BAR, 10, 50)},
    {"vorn --top=10/70 21/35@200",
     typed(21, 35, 200),
     {0, 0, 0},
     with_top(IDEAL_BAR, 10, 70)},
    {"vorn --top=11/58 82/6@250 28/35@140", typed(82, 6, 250),
     typed(28, 35, 140), with_top(IDEAL_BAR, 11, 58)},
    {"vorn --top=19/41 90/1@190 32/8@140", typed(90, 1, 190), typed(32, 8, 140),
     with_top(IDEAL_BAR, 19, 41)},
    {"vorn -r 32/0@232 18/45@100", typed(32, 0, 232), typed(18, 45, 100), REAL},
    {"vorn -r 100/0@200", typed(100, 0, 200), AIR, REAL},
    {"vorn -r --psi 100/0@2900", typed(100, 0, 2900), AIR, REAL_PSI},
    {"vorn -r --temp=-40 10/50@300",
     typed(10, 50, 300),
     AIR,
     {true, -40, false}},
    {"vorn -r --top=32/0 10/50@200", typed(10, 50, 200), AIR,
     with_top(REAL, 32, 0)},
    {"vorn -r --top=18/45 21/35@200", typed(21, 35, 200), AIR,
     with_top(REAL, 18, 45)},
    {"vorn -r --top=10/56 46/23@300 55/15@240", typed(46, 23, 300),
     typed(55, 15, 240), with_top(REAL, 10, 56)},
    {"vorn -r --top=16/41 99/0@200 5/11@110", typed(99, 0, 200),
     typed(5, 11, 110), with_top(REAL, 16, 41)},
    {"vorn -r --temp=60 --top=0/50 0/60@10 100/0@0", typed(0, 60, 10),
     typed(100, 0, 0), with_top({true, 60, false}, 0, 50)},
};

TEST(Nearest, EveryUnreachableTargetHasANearestMixAndNothingNearer) {
  for (const Unreachable& u : UNREACHABLE) {
    SCOPED_TRACE(u.command);
    ASSERT_FALSE(plans(u.target, u.start, u.conditions));
    GasMix found;
    expect_nearest(u.target, u.start, u.conditions, &found);
  }
}

// The issue that asked for the nearest mix gives its answer for this one:
// oxygen up 0.4, helium as typed.  It is also the balances' own: the air
// that brings 40 % nitrogen brings 10.6 % oxygen with it, so the oxygen
// must rise until the air's share of it fits.
TEST(Nearest, TenFiftyBecomesTenFourFifty) {
  GasMix found;
  expect_nearest(typed(10, 50, 200), {0, 0, 0}, IDEAL_BAR, &found);
  EXPECT_EQ(tenths(found.o2), 104);
  EXPECT_EQ(tenths(found.he), 500);
}

// A target that plans is its own nearest mix; inputs out of range, and a
// pressure beyond the model at which no mix plans, have none.
TEST(Nearest, ATargetThatPlansIsItsOwnAndOutOfRangeHasNone) {
  GasMix found;
  ASSERT_EQ(nearest_reachable(typed(18, 45, 200), {0, 0, 0}, IDEAL_BAR, &found),
            0);
  EXPECT_EQ(tenths(found.o2), 180);
  EXPECT_EQ(tenths(found.he), 450);
  EXPECT_EQ(nearest_reachable(typed(32, 0, 400), AIR, REAL, &found), -1);
  EXPECT_EQ(nearest_reachable(typed(32, 0, 100), typed(21, 0, 150), IDEAL_BAR,
                              &found),
            -1);
  EXPECT_EQ(nearest_reachable(typed(32, 0, 0.5), {0, 0, 0}, IDEAL_BAR, &found),
            -1);
}

// A target between the grid's points is measured from where it lies.
TEST(Nearest, ATargetBetweenTheGridsPointsIsMeasuredExactly) {
  GasMix target = typed(10.04, 50.03, 200);
  GasMix found;
  ASSERT_EQ(nearest_reachable(target, {0, 0, 0}, IDEAL_BAR, &found), 0);
  ASSERT_TRUE(plans(found, {0, 0, 0}, IDEAL_BAR));
  auto key = [&](int o2, int he) {
    double a = std::fabs(o2 - target.o2 * 1000);
    double b = std::fabs(he - target.he * 1000);
    return std::max(a, b);
  };
  double best = key(tenths(found.o2), tenths(found.he));
  for (int o2 = 90; o2 <= 115; ++o2) {
    for (int he = 490; he <= 515; ++he) {
      if (key(o2, he) < best) {
        EXPECT_FALSE(plans(grid_mix(o2, he, 200), {0, 0, 0}, IDEAL_BAR))
            << o2 << "/" << he;
      }
    }
  }
}

// The rule's order for a target typed in hundredths of a percent, in whole
// hundredths: exact, as the typed decimals are.
bool before_in_hundredths(int o2, int he, int best_o2, int best_he, int to,
                          int th) {
  return before(o2 * 10, he * 10, best_o2 * 10, best_he * 10, to, th);
}

// Targets typed on a half between two tenths: two mixes a tenth apart tie
// on the larger change and on the sum, and more oxygen decides.  From
// 32.05/0@70, 32.0/0.3 and 32.1/0.3 both plan; the search once took the
// first, whose change it measured a last bit smaller (all but the last
// case here).
TEST(Nearest, ATieOnAHalfGoesToMoreOxygen) {
  struct {
    const char* command;
    int o2, he;  // hundredths of a percent, as typed
    double pressure;
    GasMix start;
    Conditions conditions;
    int nearest_o2, nearest_he;  // tenths
  } cases[] = {
      {"vorn -r 32.05/0@70 21/45@55", 3205, 0, 70, typed(21, 45, 55), REAL, 321,
       3},
      {"vorn -r 40.05/0@100 18/45@60", 4005, 0, 100, typed(18, 45, 60), REAL,
       401, 2},
      {"vorn -r 50.05/0@150 10/70@100", 5005, 0, 150, typed(10, 70, 100), REAL,
       501, 3},
      {"vorn -r --psi 32.05/0@1000 21/45@800", 3205, 0, 1000,
       typed(21, 45, 800), REAL_PSI, 321, 3},
      {"vorn -r 25.05/0@70 21/45@55", 2505, 0, 70, typed(21, 45, 55), REAL, 251,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    GasMix target = {c.o2 / 100.0 / 100, c.he / 100.0 / 100, c.pressure};
    ASSERT_FALSE(plans(target, c.start, c.conditions));
    GasMix found;
    ASSERT_EQ(0, nearest_reachable(target, c.start, c.conditions, &found));
    ASSERT_TRUE(plans(found, c.start, c.conditions));
    int fo = tenths(found.o2);
    int fh = tenths(found.he);
    EXPECT_EQ(c.nearest_o2, fo);
    EXPECT_EQ(c.nearest_he, fh);
    // In hundredths: no mix before it in the exact order plans.
    int reach = std::max(std::abs(fo * 10 - c.o2), std::abs(fh * 10 - c.he));
    for (int o2 = (c.o2 - reach) / 10; o2 <= (c.o2 + reach) / 10 + 1; ++o2) {
      for (int he = (c.he - reach) / 10; he <= (c.he + reach) / 10 + 1; ++he) {
        if (o2 < 0 || he < 0 || o2 + he > 1000) continue;
        if (!before_in_hundredths(o2, he, fo, fh, c.o2, c.he)) continue;
        EXPECT_FALSE(plans(grid_mix(o2, he, c.pressure), c.start, c.conditions))
            << o2 << "/" << he << " plans, nearer than " << fo << "/" << fh;
      }
    }
  }
}

struct Reason {
  const char* command;
  GasMix target;
  GasMix start;
  Conditions conditions;
  Obstacle obstacle;
  Gas gas;
};

// One target for each reason; where it names a gas, the gas that the
// balances put below zero.
constexpr Reason REASONS[] = {
    {"vorn 18/45@200",
     typed(18, 45, 200),
     {0, 0, 0},
     IDEAL_BAR,
     Obstacle::NONE,
     Gas::NITROGEN},
    {"vorn 10/50@200",
     typed(10, 50, 200),
     {0, 0, 0},
     IDEAL_BAR,
     Obstacle::TOP_GAS_OXYGEN,
     Gas::OXYGEN},
    {"vorn -r --top=50/0 18/45@200", typed(18, 45, 200), AIR,
     with_top(REAL, 50, 0), Obstacle::TOP_GAS_OXYGEN, Gas::OXYGEN},
    {"vorn --top=10/50 21/0@200",
     typed(21, 0, 200),
     {0, 0, 0},
     with_top(IDEAL_BAR, 10, 50),
     Obstacle::TOP_GAS_HELIUM,
     Gas::HELIUM},
    {"vorn --top=10/70 21/35@200",
     typed(21, 35, 200),
     {0, 0, 0},
     with_top(IDEAL_BAR, 10, 70),
     Obstacle::TOP_GAS_LEAN,
     Gas::NITROGEN},
    {"vorn -r 100/0@200", typed(100, 0, 200), AIR, REAL, Obstacle::RESIDUAL,
     Gas::NITROGEN},
    {"vorn -r 32/0@232 18/45@100", typed(32, 0, 232), typed(18, 45, 100), REAL,
     Obstacle::RESIDUAL, Gas::HELIUM},
    {"vorn -r --temp=60 --top=0/50 0/60@10 100/0@0", typed(0, 60, 10),
     typed(100, 0, 0), with_top({true, 60, false}, 0, 50), Obstacle::RESIDUAL,
     Gas::OXYGEN},
    {"vorn --top=11/58 82/6@250 28/35@140", typed(82, 6, 250),
     typed(28, 35, 140), with_top(IDEAL_BAR, 11, 58), Obstacle::BLEED_CONFLICT,
     Gas::NITROGEN},
    {"vorn -r --top=10/56 46/23@300 55/15@240", typed(46, 23, 300),
     typed(55, 15, 240), with_top(REAL, 10, 56), Obstacle::BLEED_CONFLICT,
     Gas::OXYGEN},
    {"vorn --top=19/41 90/1@190 32/8@140", typed(90, 1, 190), typed(32, 8, 140),
     with_top(IDEAL_BAR, 19, 41), Obstacle::BETWEEN_READINGS, Gas::NITROGEN},
    {"vorn -r --top=16/41 99/0@200 5/11@110", typed(99, 0, 200),
     typed(5, 11, 110), with_top(REAL, 16, 41), Obstacle::BETWEEN_READINGS,
     Gas::NITROGEN},
};

TEST(Diagnosis, NamesTheGasThatTheBalancesPutBelowZero) {
  for (const Reason& r : REASONS) {
    SCOPED_TRACE(r.command);
    Diagnosis refusal;
    ASSERT_EQ(diagnose_refusal(r.target, r.start, r.conditions, &refusal), 0);
    EXPECT_EQ(refusal.obstacle, r.obstacle);
    if (r.obstacle == Obstacle::RESIDUAL ||
        r.obstacle == Obstacle::BLEED_CONFLICT) {
      EXPECT_EQ(refusal.gas, r.gas);
    }
  }
}

// Each addition in bar of ideal gas, from `kept` bar of the starting gas.
Additions ideal_additions(GasMix target, GasMix start, double kept,
                          Conditions c) {
  return additions_from(target.pressure, target, kept, start, c.top);
}

double addition_of(Additions add, Gas gas) {
  if (gas == Gas::HELIUM) return add.he;
  if (gas == Gas::OXYGEN) return add.o2;
  return add.top;
}

// The readings of a conflict are where the two additions reach the
// tolerance: kept at the first, the excess gas is just allowed; kept at the
// second, the other gas is; and the first lies below the second.
TEST(Diagnosis, ABleedConflictNamesWhereEachGasComesRight) {
  const Reason& r = REASONS[8];
  Diagnosis refusal;
  ASSERT_EQ(diagnose_refusal(r.target, r.start, r.conditions, &refusal), 0);
  ASSERT_EQ(refusal.obstacle, Obstacle::BLEED_CONFLICT);
  EXPECT_EQ(refusal.other, Gas::HELIUM);
  EXPECT_LT(refusal.keep_at_most, refusal.keep_at_least);
  EXPECT_LT(refusal.keep_at_least, r.start.pressure);
  Additions at_most =
      ideal_additions(r.target, r.start, refusal.keep_at_most, r.conditions);
  Additions at_least =
      ideal_additions(r.target, r.start, refusal.keep_at_least, r.conditions);
  EXPECT_NEAR(addition_of(at_most, refusal.gas), DRAIN_TOLERANCE, 1e-9);
  EXPECT_NEAR(addition_of(at_least, refusal.other), DRAIN_TOLERANCE, 1e-9);
  // Bled a bar further, the excess goes but the other gas fails, and the
  // other way round.
  EXPECT_GT(addition_of(ideal_additions(r.target, r.start,
                                        refusal.keep_at_most - 1, r.conditions),
                        refusal.gas),
            DRAIN_TOLERANCE);
  EXPECT_LT(addition_of(ideal_additions(r.target, r.start,
                                        refusal.keep_at_most - 1, r.conditions),
                        refusal.other),
            DRAIN_TOLERANCE);
}

// Between readings: every addition passes from a pressure inside the
// window, but no whole bar lies in it.
TEST(Diagnosis, BetweenReadingsNamesAWindowWithoutAWholeBar) {
  for (int i : {10, 11}) {
    const Reason& r = REASONS[i];
    SCOPED_TRACE(r.command);
    Diagnosis refusal;
    ASSERT_EQ(diagnose_refusal(r.target, r.start, r.conditions, &refusal), 0);
    ASSERT_EQ(refusal.obstacle, Obstacle::BETWEEN_READINGS);
    EXPECT_LE(refusal.keep_at_least, refusal.keep_at_most);
    EXPECT_LT(std::floor(refusal.keep_at_most), refusal.keep_at_least);
    EXPECT_LT(refusal.keep_at_most, r.start.pressure);
    if (!r.conditions.real) {
      double middle = (refusal.keep_at_least + refusal.keep_at_most) / 2;
      EXPECT_TRUE(
          is_fillable(ideal_additions(r.target, r.start, middle, r.conditions),
                      DRAIN_TOLERANCE, false));
    }
  }
}

TEST(Diagnosis, RefusesInputsOutOfRange) {
  Diagnosis refusal;
  EXPECT_EQ(diagnose_refusal(typed(32, 0, 400), AIR, REAL, &refusal), -1);
  EXPECT_EQ(diagnose_refusal(typed(32, 0, 100), typed(21, 0, 150), IDEAL_BAR,
                             &refusal),
            -1);
  EXPECT_EQ(
      diagnose_refusal(typed(70, 40, 100), {0, 0, 0}, IDEAL_BAR, &refusal), -1);
}

// Random refusals in both models: top gases as fill stations have them
// and any other; empty and residual starts; bar and psi; the whole range of
// temperatures.  Real gas is held against the brute force only where the
// answer lies near enough for it to stay quick.
TEST(Nearest, RandomRefusalsHaveTheNearestMix) {
  std::mt19937 rng(14);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  int checked[2] = {0, 0};
  constexpr int WANTED[2] = {60, 12};
  constexpr int REAL_REACH = 25;
  for (int attempt = 0; attempt < 4000; ++attempt) {
    bool real = attempt % 2 == 1;
    if (checked[real] >= WANTED[real]) continue;
    Conditions c = {real, static_cast<double>(uniform(-40, 80)),
                    uniform(0, 3) == 0, AIR};
    switch (uniform(0, 3)) {
      case 1:
        c.top = {uniform(22, 40) / 100.0, 0, 0};
        break;
      case 2:
        c.top = {uniform(10, 32) / 100.0, uniform(10, 70) / 100.0, 0};
        break;
      case 3: {
        int o2 = uniform(0, 990);
        c.top = {o2 / 1000.0, uniform(0, 990 - o2) / 1000.0, 0};
        break;
      }
      default:
        break;
    }
    double unit = c.psi ? 14.5 : 1;
    int o2 = uniform(0, 1000);
    GasMix target = grid_mix(o2, uniform(0, 1000 - o2),
                             std::round(uniform(10, real ? 340 : 300) * unit));
    GasMix start = empty_cylinder(c);
    if (uniform(0, 2) > 0) {
      int so2 = uniform(0, 1000);
      start = grid_mix(so2, uniform(0, 1000 - so2),
                       uniform(0, static_cast<int>(target.pressure)));
    }
    if (plans(target, start, c)) continue;
    SCOPED_TRACE(describe(target, start, c));
    GasMix found;
    ASSERT_EQ(nearest_reachable(target, start, c, &found), 0);
    ASSERT_TRUE(plans(found, start, c));
    int reach = std::max(std::abs(tenths(found.o2) - tenths(target.o2)),
                         std::abs(tenths(found.he) - tenths(target.he)));
    if (real && reach > REAL_REACH) continue;
    expect_nothing_nearer(target, start, c, found);
    ++checked[real];
  }
  EXPECT_EQ(checked[0], WANTED[0]);
  EXPECT_EQ(checked[1], WANTED[1]);
}

}  // namespace
