#include "blend/real.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "blend/blend.h"
#include "support/fill_station.h"

namespace {

Conditions real_at(double celsius, bool psi = false) {
  return {true, celsius, psi};
}

std::string describe(GasMix target, GasMix start, Conditions c) {
  char text[160];
  std::snprintf(text, sizeof text,
                "-r --temp=%g%s --top=%g/%g %g/%g@%g %g/%g@%g", c.temperature,
                c.psi ? " --psi" : "", c.top.o2 * 100, c.top.he * 100,
                target.o2 * 100, target.he * 100, target.pressure,
                start.o2 * 100, start.he * 100, start.pressure);
  return text;
}

// The motivation, measured: ideal-gas plans followed in a real cylinder at
// 20 degrees Celsius end rich in helium and lean in oxygen, and the
// real-gas plans for the same targets do not.  The ideal plans' outcomes
// are those an independent GERG-2008 gives (rounded to a tenth).
TEST(RealBlend, CorrectsWhatIdealPlansMiss) {
  struct {
    GasMix target;
    double o2_ideal, he_ideal;  // percent, from the ideal plan
  } cases[] = {
      {{0.18, 0.45, 200}, 17.1, 47.7}, {{0.10, 0.70, 200}, 8.8, 73.0},
      {{0.15, 0.55, 232}, 13.7, 58.9}, {{0.18, 0.45, 300}, 16.6, 49.8},
      {{0.36, 0, 232}, 36.8, 0},
  };
  const Conditions real = real_at(20);
  for (const auto& c : cases) {
    GasMix empty = empty_cylinder(real);
    SCOPED_TRACE(describe(c.target, empty, real));
    BlendPlan ideal;
    BlendPlan planned;
    FilledCylinder after;
    ASSERT_EQ(0, compute_blend(c.target, {0, 0, 0}, IDEAL_BAR, &ideal));
    ASSERT_TRUE(follow_real_plan(empty, ideal, real, &after));
    EXPECT_NEAR(c.o2_ideal, 100 * after.o2, 0.05);
    EXPECT_NEAR(c.he_ideal, 100 * after.he, 0.05);

    ASSERT_EQ(0, compute_blend(c.target, empty, real, &planned));
    ASSERT_TRUE(follow_real_plan(empty, planned, real, &after));
    EXPECT_LT(real_plan_miss(c.target, after, real), 1.0);
  }
}

// A request as a diver types it, in tenths, at a gauge temperature.
struct RealRequest {
  GasMix target;
  GasMix start;
  Conditions conditions;
};

int whole(double x) { return static_cast<int>(std::lround(x)); }

// Half of the top gases are air; the others up to 40 % oxygen and 70 %
// helium, in whole percent, as a blender's banks hold them.
GasMix random_top_gas(std::mt19937& rng) {
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  if (uniform(0, 1) == 0) return AIR;
  int o2 = uniform(0, 40);
  return {o2 / 100.0, uniform(0, std::min(70, 99 - o2)) / 100.0, 0};
}

RealRequest random_real_request(std::mt19937& rng) {
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // Half of the values are whole, half carry a tenth.
  auto tenths = [&](int lo, int hi) {
    int v = uniform(lo, hi);
    return (uniform(0, 1) ? v : v / 10 * 10) / 10.0;
  };
  RealRequest r;
  bool psi = uniform(0, 3) == 0;
  r.conditions = real_at(tenths(-400, 800), psi);
  r.conditions.top = random_top_gas(rng);
  double unit = psi ? PSI_PER_BAR : 1;
  // A few targets lie beyond the model's range and must be refused.
  int top = static_cast<int>((uniform(0, 19) == 0 ? 4000 : 3489) * unit);
  r.target.pressure = tenths(10, top);
  r.target.o2 = tenths(0, 1000) / 100;
  r.target.he = tenths(0, 1000 - whole(r.target.o2 * 1000)) / 100;
  if (uniform(0, 3) == 0) {
    r.start = empty_cylinder(r.conditions);
  } else {
    // Starting mixes lean on the common gases so that bleed-downs happen.
    r.start.o2 = uniform(0, 2) == 0 ? 0.21 : tenths(0, 1000) / 100;
    r.start.he = tenths(0, 1000 - whole(r.start.o2 * 1000)) / 100;
    r.start.pressure = tenths(0, whole(r.target.pressure * 10));
  }
  return r;
}

TEST(RealBlend, EveryPlanFillsTheTargetOrNoPlanCould) {
  // A fixed seed, so that a failure names a request that can be run again.
  std::mt19937 rng(20261217);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  int planned = 0, bled = 0, refused = 0, beyond = 0, in_psi = 0;
  int over_one_bar = 0;
  double worst = 0, sum = 0;
  for (int i = 0; i < 5000; ++i) {
    RealRequest r = random_real_request(rng);
    const Conditions& c = r.conditions;
    SCOPED_TRACE(describe(r.target, r.start, c));
    double unit = c.psi ? PSI_PER_BAR : 1;
    bool in_range =
        r.target.pressure / unit + ATMOSPHERE_BAR <= REAL_GAS_LIMIT_BAR;
    BlendPlan plan;
    if (compute_blend(r.target, r.start, c, &plan) < 0) {
      if (!in_range) {
        ++beyond;
        continue;
      }
      ++refused;
      // Not one whole reading the cylinder can be bled to would do.
      ASSERT_EQ(-1, first_real_start(r.target, r.start, c));
      continue;
    }
    ASSERT_TRUE(in_range);
    ++planned;
    in_psi += c.psi;
    // The plan starts where the cylinder can be bled to, adds whole
    // readings, and ends at the target's, rounded: no reading passes it.
    ASSERT_GE(plan.start, 0);
    ASSERT_FALSE(std::signbit(plan.start));
    ASSERT_LE(plan.start, std::round(r.start.pressure));
    for (double amount : {plan.start, plan.he, plan.o2, plan.top}) {
      ASSERT_GE(amount, 0);
      ASSERT_EQ(amount, std::floor(amount));
    }
    ASSERT_EQ(std::round(r.target.pressure),
              plan.start + plan.he + plan.o2 + plan.top);
    // The cylinder is bled to the plan's start, where every addition
    // passes.  A start less than half a unit below the cylinder's reading
    // prints as that reading, so there either one may be the one that does.
    bool from_start = real_start_fills(r.target, r.start, plan.start, c, -1e-9);
    if (plan.start < std::round(r.start.pressure)) {
      ++bled;
      EXPECT_TRUE(from_start);
      // Bled no further than needed: one more would not do.
      if (plan.start + 1 <= r.start.pressure) {
        EXPECT_FALSE(
            real_start_fills(r.target, r.start, plan.start + 1, c, 1e-9));
      }
    } else {
      EXPECT_TRUE(from_start || real_start_fills(r.target, r.start,
                                                 r.start.pressure, c, -1e-9));
    }
    // Follow it at the fill station, gas by gas to each printed reading.
    FilledCylinder after;
    ASSERT_TRUE(follow_real_plan(r.start, plan, c, &after));
    // The bound that vorn(1) states: readings chosen to land closest end
    // within 1.0 bar-eq in every gas (measured: 0.7 at worst over 100,000
    // plans); rounded each on its own they reached 2 with helium-rich top
    // gases in the cold.
    double miss = real_plan_miss(r.target, after, c);
    EXPECT_LE(miss, 1.0);
    worst = std::fmax(worst, miss);
    sum += miss;
    over_one_bar += miss > 1.0;
    if (HasFailure()) return;
  }
  std::printf(
      "%d plans (%d bled, %d in psi), %d refused, %d beyond 350 bar;"
      " miss %.3f bar on average, %.3f at worst, %d over 1 bar\n",
      planned, bled, in_psi, refused, beyond, sum / planned, worst,
      over_one_bar);
  // Those bounds are reached only where the roundings line up; a plan that
  // is biased, or off by a bar in many places, shows here.
  EXPECT_LT(sum / planned, 0.35);
  EXPECT_LE(over_one_bar * 200, planned);
  // The property must have been put to the test on each path.
  EXPECT_GT(planned - bled, 500);
  EXPECT_GT(bled, 500);
  EXPECT_GT(in_psi, 500);
  EXPECT_GT(refused, 200);
  EXPECT_GT(beyond, 20);
}

// Oxygen first is solved on its own: its readings differ from the usual
// order's, but the balances do not, so the same requests plan, from the
// same start, and each plan followed in the printed order (oxygen, helium,
// top gas) ends within the bound of 1.0 bar-eq at the target's reading.
TEST(RealBlend, EveryOxygenFirstPlanFillsTheTargetLikeTheUsualOrder) {
  std::mt19937 rng(22102026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  int planned = 0, bled = 0, differ = 0;
  double worst = 0;
  for (int i = 0; i < 2500; ++i) {
    RealRequest r = random_real_request(rng);
    Conditions usual = r.conditions;
    Conditions o2_first = usual;
    o2_first.o2_first = true;
    SCOPED_TRACE("--o2-first " + describe(r.target, r.start, usual));
    BlendPlan helium_plan;
    BlendPlan plan;
    int usual_status = compute_blend(r.target, r.start, usual, &helium_plan);
    ASSERT_EQ(usual_status, compute_blend(r.target, r.start, o2_first, &plan));
    if (usual_status < 0) continue;
    ++planned;
    EXPECT_EQ(helium_plan.start, plan.start);
    EXPECT_EQ(helium_plan.bled, plan.bled);
    bled += plan.bled;
    differ += helium_plan.o2 != plan.o2 || helium_plan.he != plan.he;
    for (double amount : {plan.he, plan.o2, plan.top}) {
      ASSERT_GE(amount, 0);
      ASSERT_EQ(amount, std::floor(amount));
    }
    ASSERT_EQ(std::round(r.target.pressure),
              plan.start + plan.he + plan.o2 + plan.top);
    FilledCylinder after;
    ASSERT_TRUE(follow_real_plan(r.start, plan, o2_first, &after));
    EXPECT_NEAR(std::round(r.target.pressure), after.reading, 0.5);
    double miss = real_plan_miss(r.target, after, o2_first);
    EXPECT_LE(miss, 1.0);
    worst = std::fmax(worst, miss);
    if (HasFailure()) return;
  }
  std::printf(
      "%d oxygen-first plans (%d bled, %d with other amounts), "
      "miss %.3f bar at worst\n",
      planned, bled, differ, worst);
  EXPECT_GT(planned, 1500);
  EXPECT_GT(bled, 250);
  // Where the order changed nothing, the two would not have been tested
  // apart.
  EXPECT_GT(differ, planned / 2);
}

// Every top-off is answered, whatever the top gas; an oxygen-rich start
// under a helium-rich top gas, where the mix changes most as it fills, a
// quarter of the time.
TEST(RealTopoff, MatchesTheTopGasAddedUntilTheGaugeReads) {
  std::mt19937 rng(17122026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int i = 0; i < 2000; ++i) {
    bool psi = uniform(0, 3) == 0;
    Conditions c = real_at(uniform(-400, 800) / 10.0, psi);
    bool hard = uniform(0, 3) == 0;
    if (hard) {
      int o2 = uniform(0, 5);
      c.top = {o2 / 100.0, uniform(50, 99 - o2) / 100.0, 0};
    } else {
      c.top = random_top_gas(rng);
    }
    double unit = psi ? PSI_PER_BAR : 1;
    double topoff = uniform(10, 3480) / 10.0 * unit;
    GasMix start;
    start.o2 = hard ? uniform(600, 1000) / 1000.0 : uniform(0, 1000) / 1000.0;
    start.he = uniform(0, 1000 - static_cast<int>(start.o2 * 1000)) / 1000.0;
    start.pressure = uniform(0, static_cast<int>(topoff * 10)) / 10.0;
    SCOPED_TRACE(describe(start, start, c) + " to " + std::to_string(topoff) +
                 " topped with " + std::to_string(c.top.o2) + "/" +
                 std::to_string(c.top.he));
    TopoffMix mix;
    FilledCylinder after;
    ASSERT_EQ(0, compute_topoff(start, topoff, c, &mix));
    ASSERT_TRUE(follow_real_topoff(start, topoff, c, &after));
    EXPECT_NEAR(100 * after.o2, mix.o2_percent, 0.5 + 1e-6);
    EXPECT_NEAR(100 * after.he, mix.he_percent, 0.5 + 1e-6);
    EXPECT_FALSE(std::signbit(mix.o2_percent));
    EXPECT_FALSE(std::signbit(mix.he_percent));
    if (HasFailure()) return;
  }
}

TEST(RealBlend, RefusesBeyondTheModel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const GasMix trimix = {0.18, 0.45, 0};
  const GasMix air = {0.21, 0, 0};
  struct {
    const char* what;
    double pressure;
    Conditions conditions;
    int status;
  } cases[] = {
      {"348 bar", 348, real_at(20), 0},
      {"349 bar", 349, real_at(20), -1},
      {"5061 psi", 5061, real_at(20, true), 0},
      {"5062 psi", 5062, real_at(20, true), -1},
      {"-40 degrees", 200, real_at(-40), 0},
      {"80 degrees", 200, real_at(80), 0},
      {"below -40 degrees", 200, real_at(-40.001), -1},
      {"above 80 degrees", 200, real_at(80.001), -1},
      {"NaN degrees", 200, real_at(nan), -1},
  };
  for (const auto& c : cases) {
    GasMix target = trimix;
    target.pressure = c.pressure;
    BlendPlan plan;
    TopoffMix mix;
    EXPECT_EQ(c.status, compute_blend(target, air, c.conditions, &plan))
        << c.what;
    EXPECT_EQ(c.status, compute_topoff(trimix, c.pressure, c.conditions, &mix))
        << c.what;
  }
}

// The cases from the tracker where the plan missed by the most, or was
// refused: each is planned, and ends where the fill station says it should.
// The tracker's independent GERG-2008 gave the outcomes quoted.
TEST(RealBlend, EdgesThatMissedOrWereRefused) {
  struct {
    const char* what;
    GasMix target;
    Conditions conditions;
  } cases[] = {
      // Rounded each on its own, 9, 104, 345 ended 37.47/32.68: 1.62 bar-eq.
      {"-40 degrees, 0/50 on top", {0.37, 0.33, 345}, real_at(-40)},
      // Refused while the tolerance was -0.3 psi.
      {"psi", {0.104, 0.50, 2900}, real_at(20, true)},
  };
  cases[0].conditions.top = {0, 0.50, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GasMix empty = empty_cylinder(c.conditions);
    BlendPlan plan;
    FilledCylinder after;
    ASSERT_EQ(0, compute_blend(c.target, empty, c.conditions, &plan));
    ASSERT_TRUE(follow_real_plan(empty, plan, c.conditions, &after));
    EXPECT_LE(real_plan_miss(c.target, after, c.conditions), 0.5);
  }
  // Oxygen topped with 0/99 to 201 bar: the tracker's oracle gave
  // 99.72/0.28, once refused after 60 steps of a fixed point.
  Conditions c = real_at(20);
  c.top = {0, 0.99, 0};
  TopoffMix mix;
  FilledCylinder after;
  ASSERT_EQ(0, compute_topoff({1, 0, 200}, 201, c, &mix));
  ASSERT_TRUE(follow_real_topoff({1, 0, 200}, 201, c, &after));
  EXPECT_EQ(100, mix.o2_percent);
  EXPECT_EQ(0, mix.he_percent);
  EXPECT_NEAR(99.72, 100 * after.o2, 0.005);
}

// The tracker's plans whose oxygen or helium fell within the tolerance
// below zero: the unrounded plan ends above the target, and they ended one
// reading above it (3005 psi, 346 bar).  The top gas fills to the target's
// reading, and the followed plan still lands within the bound.
TEST(RealBlend, TheLastReadingIsTheTargets) {
  struct {
    GasMix target;
    GasMix start;
    Conditions conditions;
  } cases[] = {
      {{0.18, 0.45, 3000}, {0.21, 0, 1500}, real_at(20, true)},
      {{0.98, 0.01, 345}, {0.83, 0.11, 87}, real_at(-20)},
      {{0.10, 0, 2}, {0, 0.29, 0}, real_at(20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.target, c.start, c.conditions));
    BlendPlan plan;
    FilledCylinder after;
    ASSERT_EQ(0, compute_blend(c.target, c.start, c.conditions, &plan));
    EXPECT_EQ(c.target.pressure, plan.start + plan.he + plan.o2 + plan.top);
    ASSERT_TRUE(follow_real_plan(c.start, plan, c.conditions, &after));
    EXPECT_NEAR(c.target.pressure, after.reading, 0.5);
    EXPECT_LE(real_plan_miss(c.target, after, c.conditions), 1.0);
  }
}

// The steps a fill sheet takes, through the public functions, end where the
// fill station's own bisection ends, to a millionth in every fraction.
TEST(RealSteps, FollowAPlanAsTheFillStationDoes) {
  std::mt19937 rng(16122026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  const GasMix helium = {0, 1, 0};
  const GasMix oxygen = {1, 0, 0};
  int followed = 0;
  for (int i = 0; i < 300; ++i) {
    RealRequest r = random_real_request(rng);
    const Conditions& c = r.conditions;
    SCOPED_TRACE(describe(r.target, r.start, c));
    BlendPlan plan;
    if (compute_blend(r.target, r.start, c, &plan) < 0) continue;
    ++followed;
    double held = r.start.pressure;
    if (plan.start != std::round(r.start.pressure)) held = plan.start;
    Moles m;
    ASSERT_EQ(0, moles_at_reading(r.start, held, c, &m));
    double reading = plan.start;
    const GasMix gas[3] = {helium, oxygen, c.top};
    const double amount[3] = {plan.he, plan.o2, plan.top};
    // A gas whose amount is 0 is not added, as a blender leaves its valve
    // shut.
    for (int k = 0; k < 3; ++k) {
      reading += amount[k];
      if (amount[k] != 0) {
        ASSERT_EQ(0, fill_to_reading(&m, gas[k], reading, c));
      }
    }
    FilledCylinder after;
    ASSERT_TRUE(follow_real_plan(r.start, plan, c, &after));
    double total = m.o2 + m.he + m.n2;
    EXPECT_NEAR(after.o2, m.o2 / total, 1e-6);
    EXPECT_NEAR(after.he, m.he / total, 1e-6);
    double end;
    ASSERT_EQ(0, reading_of_moles(m, c, &end));
    EXPECT_NEAR(after.reading, end, 1e-6);
    if (HasFailure()) return;
  }
  EXPECT_GT(followed, 150);
}

// A gauge shows whole readings: filling to one up to half a unit below the
// cylinder's adds nothing, and further below is an error, not a bleed-down.
TEST(RealSteps, FillToAReadingBelowTheGauge) {
  const Conditions c = real_at(20);
  Moles m;
  ASSERT_EQ(0, moles_at_reading({0.32, 0, 0}, 100.4, c, &m));
  Moles before = m;
  EXPECT_EQ(0, fill_to_reading(&m, AIR, 100, c));
  EXPECT_EQ(before.o2, m.o2);
  EXPECT_EQ(before.n2, m.n2);
  EXPECT_EQ(-1, fill_to_reading(&m, AIR, 99.8, c));
  EXPECT_EQ(before.n2, m.n2);
  // Beyond the model's range there is no answer either.
  EXPECT_EQ(-1, fill_to_reading(&m, AIR, 349, c));
  EXPECT_EQ(-1, moles_at_reading(AIR, 349, c, &m));
}

}  // namespace
