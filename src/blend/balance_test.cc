// Plans with a top gas other than air, in both models: followed at the fill
// station they end at the target, and a refusal means that no whole reading
// of the cylinder would do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "blend/blend.h"
#include "support/fill_station.h"

namespace {

struct TopRequest {
  GasMix target;
  GasMix start;
  Conditions conditions;
};

std::string describe(const TopRequest& r) {
  const Conditions& c = r.conditions;
  char text[200];
  std::snprintf(text, sizeof text, "%s--top=%g/%g%s %g/%g@%g %g/%g@%g",
                c.real ? "-r " : "", c.top.o2 * 100, c.top.he * 100,
                c.psi ? " --psi" : "", r.target.o2 * 100, r.target.he * 100,
                r.target.pressure, r.start.o2 * 100, r.start.he * 100,
                r.start.pressure);
  return text;
}

// Top gases as fill stations have them: nitrox from a bank or a membrane,
// trimix premixes, and now and then anything that brings some nitrogen.
GasMix random_top_gas(std::mt19937& rng) {
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  GasMix top = {0, 0, 0};
  switch (uniform(0, 3)) {
    case 0:
      top.o2 = uniform(22, 40) / 100.0;
      break;
    case 1:
      top.o2 = uniform(10, 32) / 100.0;
      top.he = uniform(10, 60) / 100.0;
      break;
    default:
      top.o2 = uniform(0, 990) / 1000.0;
      top.he = uniform(0, 990 - static_cast<int>(top.o2 * 1000)) / 1000.0;
  }
  if (is_air(top)) top.o2 = 0.22;
  return top;
}

TopRequest random_top_request(std::mt19937& rng, bool real) {
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  TopRequest r;
  r.conditions.real = real;
  r.conditions.psi = uniform(0, 3) == 0;
  r.conditions.temperature = real ? uniform(-400, 800) / 10.0 : 20;
  r.conditions.top = random_top_gas(rng);
  double unit = r.conditions.psi ? PSI_PER_BAR : 1;
  // Targets near the top gas's own mix are the ones it serves.
  int top_o2 = static_cast<int>(std::lround(r.conditions.top.o2 * 1000));
  int top_he = static_cast<int>(std::lround(r.conditions.top.he * 1000));
  if (uniform(0, 1)) {
    r.target.o2 = std::clamp(top_o2 + uniform(-150, 150), 0, 1000) / 1000.0;
    r.target.he = std::clamp(top_he + uniform(0, 500), 0,
                             1000 - static_cast<int>(r.target.o2 * 1000)) /
                  1000.0;
  } else {
    r.target.o2 = uniform(0, 1000) / 1000.0;
    r.target.he =
        uniform(0, 1000 - static_cast<int>(r.target.o2 * 1000)) / 1000.0;
  }
  r.target.pressure = std::round(uniform(10, 3480) * unit) / 10;
  r.start = empty_cylinder(r.conditions);
  if (uniform(0, 3) != 0) {
    r.start.o2 = uniform(0, 1000) / 1000.0;
    r.start.he =
        uniform(0, 1000 - static_cast<int>(r.start.o2 * 1000)) / 1000.0;
    r.start.pressure =
        uniform(0, static_cast<int>(r.target.pressure * 10)) / 10.0;
  }
  return r;
}

// Fill station arithmetic for ideal gas, written without the calculator:
// the bar (psi) of helium, oxygen and top gas from s bar (psi) of the
// starting mix, each of which must be at least -0.3 bar, -4.351 psi, with a
// hair to spare.
bool ideal_start_fills(const TopRequest& r, long double s, long double margin) {
  GasMix t = r.target, m = r.start, top = r.conditions.top;
  long double p = t.pressure;
  long double n2 = p * (1.0L - t.o2 - t.he) - s * (1.0L - m.o2 - m.he);
  long double added = n2 / (1.0L - top.o2 - top.he);
  long double he = p * t.he - s * m.he - added * top.he;
  long double o2 = p * t.o2 - s * m.o2 - added * top.o2;
  long double least = -0.3L * (r.conditions.psi ? PSI_PER_BAR : 1) + margin;
  return he >= least && o2 >= least && added >= least;
}

// Where the ideal plan leaves each gas: the cylinder bled to the plan's
// start, then helium, oxygen and the top gas in whole bar.
long double ideal_miss(const TopRequest& r, const BlendPlan& plan) {
  GasMix t = r.target, m = r.start, top = r.conditions.top;
  long double s = plan.start;
  long double o2 = s * m.o2 + plan.o2 + plan.top * top.o2;
  long double he = s * m.he + plan.he + plan.top * top.he;
  long double n2 =
      s * (1.0L - m.o2 - m.he) + plan.top * (1.0L - top.o2 - top.he);
  long double p = t.pressure;
  return std::fmax(std::fabs(o2 - p * t.o2),
                   std::fmax(std::fabs(he - p * t.he),
                             std::fabs(n2 - p * (1.0L - t.o2 - t.he))));
}

void check_top_gas_plans(bool real, unsigned seed, int requests) {
  std::mt19937 rng(seed);
  int planned = 0, bled = 0, refused = 0;
  double worst = 0;
  for (int i = 0; i < requests; ++i) {
    TopRequest r = random_top_request(rng, real);
    const Conditions& c = r.conditions;
    SCOPED_TRACE(describe(r));
    BlendPlan plan;
    if (compute_blend(r.target, r.start, c, &plan) < 0) {
      if (r.target.pressure / (c.psi ? PSI_PER_BAR : 1) + ATMOSPHERE_BAR >
          REAL_GAS_LIMIT_BAR)
        continue;
      ++refused;
      // Not one whole reading the cylinder can be bled to would do.
      if (real) {
        ASSERT_EQ(-1, first_real_start(r.target, r.start, c));
      } else {
        for (int s = 0; s <= r.start.pressure; ++s) {
          ASSERT_FALSE(ideal_start_fills(r, s, 1e-9L)) << s << " works";
        }
      }
      continue;
    }
    ++planned;
    for (double amount : {plan.he, plan.o2, plan.top}) {
      ASSERT_GE(amount, 0);
      ASSERT_FALSE(std::signbit(amount));
      ASSERT_EQ(amount, std::floor(amount));
    }
    ASSERT_GE(plan.start, 0);
    if (plan.start < std::round(r.start.pressure)) ++bled;
    double miss;
    if (real) {
      // The last reading is the target's, rounded.
      ASSERT_EQ(std::round(r.target.pressure),
                plan.start + plan.he + plan.o2 + plan.top);
      FilledCylinder after;
      ASSERT_TRUE(follow_real_plan(r.start, plan, c, &after));
      miss = real_plan_miss(r.target, after, c);
    } else {
      ASSERT_LE(plan.start, r.start.pressure);
      ASSERT_TRUE(ideal_start_fills(r, plan.start, -1e-9L));
      miss = static_cast<double>(ideal_miss(r, plan));
      // In psi the arithmetic is the same; the miss is in psi.
      if (c.psi) miss /= PSI_PER_BAR;
    }
    // Three whole amounts or readings, and what the tolerance leaves out.
    EXPECT_LE(miss, 1.6);
    worst = std::fmax(worst, miss);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("%s: %d plans (%d bled), %d refused; worst miss %.3f bar\n",
              real ? "real gas" : "ideal gas", planned, bled, refused, worst);
  EXPECT_GT(planned - bled, requests / 10);
  EXPECT_GT(bled, requests / 10);
  EXPECT_GT(refused, requests / 10);
}

TEST(TopGas, IdealPlansFillTheTargetOrNoPlanCould) {
  check_top_gas_plans(false, 20261218, 5000);  // NOLINT(cert-msc51-cpp)
}

TEST(TopGas, RealPlansFillTheTargetOrNoPlanCould) {
  check_top_gas_plans(true, 20261219, 3000);  // NOLINT(cert-msc51-cpp)
}

TEST(TopGas, TopOffsMatchMixing) {
  // Ideal gas: partial pressures of what the cylinder held and of the top
  // gas added.  Real gas: the fill station adds top gas until the gauge
  // reads the top-off pressure.
  std::mt19937 rng(18122026);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int i = 0; i < 2000; ++i) {
    Conditions c = IDEAL_BAR;
    c.real = uniform(0, 1) == 1;
    c.temperature = c.real ? uniform(-400, 800) / 10.0 : 20;
    c.top = random_top_gas(rng);
    double topoff = uniform(10, 3480) / 10.0;
    GasMix start;
    start.o2 = uniform(0, 1000) / 1000.0;
    start.he = uniform(0, 1000 - static_cast<int>(start.o2 * 1000)) / 1000.0;
    start.pressure = uniform(0, static_cast<int>(topoff * 10)) / 10.0;
    SCOPED_TRACE(describe({start, start, c}) + " to " + std::to_string(topoff));
    TopoffMix mix;
    ASSERT_EQ(0, compute_topoff(start, topoff, c, &mix));
    long double o2, he;
    if (c.real) {
      FilledCylinder after;
      ASSERT_TRUE(follow_real_topoff(start, topoff, c, &after));
      o2 = 100.0L * after.o2;
      he = 100.0L * after.he;
    } else {
      long double s = start.pressure, t = topoff, added = t - s;
      o2 = 100 * (s * start.o2 + added * c.top.o2) / t;
      he = 100 * (s * start.he + added * c.top.he) / t;
    }
    EXPECT_NEAR(o2, mix.o2_percent, 0.5L + 1e-6L);
    EXPECT_NEAR(he, mix.he_percent, 0.5L + 1e-6L);
    EXPECT_FALSE(std::signbit(mix.o2_percent));
    EXPECT_FALSE(std::signbit(mix.he_percent));
    if (HasFailure()) return;
  }
}

TEST(TopGas, AirIsAirToTheLastBit) {
  // 21/0 as the front end reads it is the air of every plan.
  GasMix typed = {21.0 / 100, 0.0 / 100, 0};
  EXPECT_TRUE(is_air(typed));
  EXPECT_EQ(AIR_N2, 1 - typed.he - typed.o2);
  EXPECT_FALSE(is_air({0.21, 0.001, 0}));
  EXPECT_FALSE(is_air({0.32, 0, 0}));
}

TEST(TopGas, RefusesATopGasWithoutNitrogen) {
  const GasMix target = {0.18, 0.45, 200};
  const GasMix empty = {0, 0, 0};
  for (GasMix top : {GasMix{0.5, 0.5, 0}, GasMix{1, 0, 0}, GasMix{0.6, 0.5, 0},
                     GasMix{-0.1, 0, 0}}) {
    Conditions c = IDEAL_BAR;
    c.top = top;
    BlendPlan plan;
    TopoffMix mix;
    EXPECT_EQ(-1, compute_blend(target, empty, c, &plan));
    EXPECT_EQ(-1, compute_topoff(empty, 200, c, &mix));
  }
}

}  // namespace
