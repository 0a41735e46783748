#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "blend/blend.h"
#include "blend/fill_station.h"

namespace {

Conditions real_at(double celsius, bool psi = false) {
  return {true, celsius, psi};
}

std::string describe(GasMix target, GasMix start, Conditions c) {
  char text[160];
  std::snprintf(text, sizeof text, "-r --temp=%g%s %g/%g@%g %g/%g@%g",
                c.temperature, c.psi ? " --psi" : "", target.o2 * 100,
                target.he * 100, target.pressure, start.o2 * 100,
                start.he * 100, start.pressure);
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
    // readings, and ends at the target's.
    ASSERT_GE(plan.start, 0);
    ASSERT_FALSE(std::signbit(plan.start));
    ASSERT_LE(plan.start, std::round(r.start.pressure));
    for (double amount : {plan.start, plan.he, plan.o2, plan.top}) {
      ASSERT_GE(amount, 0);
      ASSERT_EQ(amount, std::floor(amount));
    }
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
    // Whole readings, each up to half a unit off, leave the oxygen up to
    // 0.79 * 0.5 + 0.5 + 0.5 * |x - 0.21| bar off at the target's pressure
    // (the second reading, the first, and the last one's shift of every
    // fraction), 1.29 bar at most; an addition left out within the -0.3
    // bar tolerance adds its 0.3.  Helium stays within less.
    double miss = real_plan_miss(r.target, after, c);
    EXPECT_LE(miss, 1.6);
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

TEST(RealTopoff, MatchesAirAddedUntilTheGaugeReads) {
  std::mt19937 rng(17122026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int i = 0; i < 1000; ++i) {
    bool psi = uniform(0, 3) == 0;
    Conditions c = real_at(uniform(-400, 800) / 10.0, psi);
    double unit = psi ? PSI_PER_BAR : 1;
    double topoff = uniform(10, 3480) / 10.0 * unit;
    GasMix start;
    start.o2 = uniform(0, 1000) / 1000.0;
    start.he = uniform(0, 1000 - static_cast<int>(start.o2 * 1000)) / 1000.0;
    start.pressure = uniform(0, static_cast<int>(topoff * 10)) / 10.0;
    SCOPED_TRACE(describe(start, start, c) + " to " + std::to_string(topoff));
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

}  // namespace
