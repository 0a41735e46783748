#include "blend/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(RoundBar, HalvesGoAwayFromZeroAndTheSignStays) {
  struct {
    double x, expected;
  } cases[] = {
      {0, 0},       {0.49, 0},      {0.5, 1},
      {1.5, 2},     {2.5, 3},       {2.4999, 2},
      {117.5, 118}, {-2.5, -3},     {-0.5, -1},
      {-1.2, -1},   {1e300, 1e300}, {4503599627370497.0, 4503599627370497.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, round_bar(c.x)) << c.x;
  }
  // A value between -0.5 and 0 keeps its sign as negative zero.
  EXPECT_TRUE(std::signbit(round_bar(-0.2)));
  EXPECT_FALSE(std::signbit(round_bar(0.2)));
}

// The tenths printed_tenths gives are those the printers show: %.1f of
// the percentage, read back, for every fraction k / d of pressures whose
// mixes land on exact halves of a tenth (66 / 160 is 41.25 %), and for a
// seeded sample of arbitrary fractions.
TEST(PrintedTenths, AreTheTenthsThePrintersShow) {
  auto printed = [](double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", fraction * 100);
    return static_cast<int>(std::lround(std::strtod(text, nullptr) * 10));
  };
  int halves = 0;
  for (int d : {80, 120, 160, 200, 232, 240, 250, 320, 400, 3200, 4500}) {
    for (int k = 0; k <= d; ++k) {
      double fraction = static_cast<double>(k) / d;
      ASSERT_EQ(printed(fraction), printed_tenths(fraction)) << k << "/" << d;
      halves += (k * 2000) % d == 0 && (k * 1000) % d != 0;
    }
  }
  EXPECT_GT(halves, 100);
  std::mt19937 rng(5);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::uniform_real_distribution<double> any(0, 1);
  for (int n = 0; n < 100000; ++n) {
    double fraction = any(rng);
    ASSERT_EQ(printed(fraction), printed_tenths(fraction)) << fraction;
  }
  EXPECT_EQ(0, printed_tenths(-0.0));
}

// What plan_blend writes to a stream, and what it returns.
struct Printed {
  int status;
  std::string text;
};

Printed printed_plan(GasMix target, GasMix start) {
  std::FILE* f = std::tmpfile();
  Printed p;
  p.status = plan_blend(target, start, IDEAL_BAR, f);
  std::rewind(f);
  char buffer[512];
  std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  p.text.assign(buffer, n);
  return p;
}

TEST(PlanBlend, RefusesImpossibleInputAndPrintsNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const GasMix empty = {0, 0, 0};
  struct {
    const char* what;
    GasMix target, start;
  } cases[] = {
      {"target below 1 bar", {0.18, 0.45, 0.99}, empty},
      {"start above target", {0.18, 0.45, 200}, {0.18, 0.45, 200.5}},
      {"target above 100 percent", {0.5, 0.500001, 200}, empty},
      {"start above 100 percent", {0.18, 0.45, 200}, {0.6, 0.45, 100}},
      {"negative target helium", {0.18, -0.10, 200}, {0.21, 0, 100}},
      {"negative start oxygen", {0.18, 0.45, 200}, {-0.01, 0, 100}},
      {"negative start pressure", {0.18, 0.45, 200}, {0, 0, -50}},
      {"infinite target", {0.18, 0.45, inf}, empty},
      {"NaN start", {0.18, 0.45, 200}, {nan, 0, 100}},
      {"NaN target pressure", {0.18, 0.45, nan}, empty},
      // Less oxygen than air brings with the nitrogen, and nothing in the
      // cylinder to make up for it: no plan reaches it.
      {"hypoxic beyond air", {0.10, 0.50, 200}, empty},
      {"hypoxic from nitrox", {0.10, 0.50, 200}, {0.32, 0, 100}},
      {"hypoxic from air", {0.10, 0.50, 200}, {0.21, 0, 100}},
      {"pure nitrogen", {0, 0, 200}, empty},
  };
  for (const auto& c : cases) {
    Printed p = printed_plan(c.target, c.start);
    EXPECT_EQ(-1, p.status) << c.what;
    EXPECT_EQ("", p.text) << c.what;
  }
}

TEST(PlanBlend, AcceptsEveryMixThatMakesExactly100Percent) {
  // The percentages become fractions one division each, so their sum can
  // land a little above 1; none of these may be refused for it.
  for (int i = 0; i <= 10000; ++i) {
    GasMix target = {i / 100.0 / 100, (10000 - i) / 100.0 / 100, 200};
    GasMix start = {(10000 - i) / 100.0 / 100, i / 100.0 / 100, 100};
    BlendPlan plan;
    ASSERT_EQ(0, compute_blend(target, {0, 0, 0}, IDEAL_BAR, &plan)) << i;
    ASSERT_EQ(0, compute_blend(target, start, IDEAL_BAR, &plan)) << i;
  }
}

TEST(PlanBlend, EndsBeyondWholeBarPrecision) {
  // Above 2^53 bar a double has no room for whole bar: s - 1 is s.  The
  // search for a starting pressure must end all the same (it once spun here).
  BlendPlan plan;
  int status =
      compute_blend({0.17, 0.19, 96e20}, {0.97, 0, 49e20}, IDEAL_BAR, &plan);
  EXPECT_TRUE(status == -1 || plan.start <= 49e20);
  EXPECT_EQ(0, compute_blend({0.12, 0.60, 1e20}, {0.18, 0.45, 0.9e20},
                             IDEAL_BAR, &plan));
  EXPECT_LE(plan.start, 0.9e20);
}

// A request as a diver types it: percentages and pressures in tenths.
struct Request {
  int target_o2, target_he, target_bar;
  bool has_start;
  int start_o2, start_he, start_bar;
};

GasMix as_mix(int o2, int he, int bar) {
  return {o2 / 10.0 / 100, he / 10.0 / 100, bar / 10.0};
}

// Fill station arithmetic, written without the calculator: the bar of
// helium, oxygen and air that bring a cylinder holding s bar of the starting
// mix to the target, solved from the three partial-pressure balances with
// air counted as 21 percent oxygen.  The nitrogen is returned beside the air.
struct Amounts {
  long double he, o2, air, n2;
};

Amounts amounts_from(const Request& r, long double s) {
  long double t = r.target_bar / 10.0L;
  long double t_o2 = r.target_o2 / 1000.0L, t_he = r.target_he / 1000.0L;
  long double s_o2 = r.start_o2 / 1000.0L, s_he = r.start_he / 1000.0L;
  long double t_n2 = 1 - t_o2 - t_he, s_n2 = 1 - s_o2 - s_he;
  Amounts a;
  a.he = t * t_he - s * s_he;
  a.n2 = t * t_n2 - s * s_n2;
  a.air = a.n2 / 0.79L;
  a.o2 = t * t_o2 - s * s_o2 - 0.21L * a.air;
  return a;
}

Request random_request(std::mt19937& rng) {
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // Half of the values are whole, half carry a tenth.
  auto tenths = [&](int lo, int hi) {
    int v = uniform(lo, hi);
    return uniform(0, 1) ? v : v / 10 * 10;
  };
  Request r;
  r.target_bar = tenths(10, 3000);
  r.target_o2 = tenths(0, 1000);
  r.target_he = tenths(0, 1000 - r.target_o2);
  r.has_start = uniform(0, 3) != 0;
  r.start_o2 = r.start_he = r.start_bar = 0;
  if (r.has_start) {
    // Starting mixes lean on the common gases so that bleed-downs happen.
    r.start_o2 = uniform(0, 2) == 0 ? 210 : tenths(0, 1000);
    r.start_he = tenths(0, 1000 - r.start_o2);
    r.start_bar = tenths(0, r.target_bar);
  }
  return r;
}

std::string describe(const Request& r) {
  char text[96];
  std::snprintf(text, sizeof text, "%g/%g@%g from %g/%g@%g", r.target_o2 / 10.0,
                r.target_he / 10.0, r.target_bar / 10.0, r.start_o2 / 10.0,
                r.start_he / 10.0, r.start_bar / 10.0);
  return text;
}

TEST(PlanBlend, EveryPlanFillsTheTargetOrNoPlanCould) {
  // A fixed seed, so that a failure names a request that can be run again.
  std::mt19937 rng(20261216);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  int planned = 0, bled = 0, refused = 0;
  for (int i = 0; i < 5000; ++i) {
    Request r = random_request(rng);
    SCOPED_TRACE(describe(r));
    GasMix target = as_mix(r.target_o2, r.target_he, r.target_bar);
    GasMix start = as_mix(r.start_o2, r.start_he, r.start_bar);
    double cylinder = start.pressure;
    BlendPlan plan;
    if (compute_blend(target, start, IDEAL_BAR, &plan) < 0) {
      ++refused;
      // No whole bar the cylinder can be bled to gives three amounts that
      // are all at least -0.3 bar (with a hair of slack for the boundary).
      for (int s = 0; s <= cylinder; ++s) {
        Amounts a = amounts_from(r, s);
        bool fillable = a.he >= -0.3L + 1e-9L && a.o2 >= -0.3L + 1e-9L &&
                        a.n2 >= -0.3L + 1e-9L;
        ASSERT_FALSE(fillable) << "refused, but " << s << " bar works";
      }
      continue;
    }
    ++planned;
    // The plan starts where the cylinder can be bled to, and adds whole bar.
    ASSERT_GE(plan.start, 0);
    ASSERT_FALSE(std::signbit(plan.start));
    ASSERT_LE(plan.start, cylinder);
    if (plan.start < cylinder) ++bled;
    for (double amount : {plan.he, plan.o2, plan.top}) {
      ASSERT_GE(amount, 0);
      ASSERT_EQ(amount, std::floor(amount));
    }
    // Follow the plan at the fill station: bleed down, then helium, oxygen,
    // air.  The result must be the target, within what whole bar allow.
    long double s = plan.start;
    long double o2 = s * r.start_o2 / 1000.0L + plan.o2 + 0.21L * plan.top;
    long double he = s * r.start_he / 1000.0L + plan.he;
    long double n2 =
        s * (1000 - r.start_o2 - r.start_he) / 1000.0L + 0.79L * plan.top;
    long double t = r.target_bar / 10.0L;
    EXPECT_NEAR(t * r.target_o2 / 1000.0L, o2, 1.6L);
    EXPECT_NEAR(t * r.target_he / 1000.0L, he, 1.6L);
    EXPECT_NEAR(t * (1000 - r.target_o2 - r.target_he) / 1000.0L, n2, 1.6L);
    EXPECT_NEAR(t, o2 + he + n2, 1.6L);
    if (HasFailure()) return;
  }
  // The property must have been put to the test on each path.
  EXPECT_GT(planned - bled, 500);
  EXPECT_GT(bled, 500);
  EXPECT_GT(refused, 100);
}

// Ideal-gas arithmetic has no unit, so the same numbers typed in psi plan
// as in bar, except where the tolerance decides: -0.3 bar is -4.351 psi.
// Where the plans differ, the psi plan starts where an addition lies
// between the two, and psi plans every request that bar plans.
TEST(PlanBlend, PsiKeepsTheNumbersOfBarSaveTheTolerance) {
  std::mt19937 rng(20261218);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  const Conditions psi = {false, 20, true, AIR};
  int same = 0, differ = 0;
  for (int i = 0; i < 5000; ++i) {
    Request r = random_request(rng);
    SCOPED_TRACE(describe(r));
    GasMix target = as_mix(r.target_o2, r.target_he, r.target_bar);
    GasMix start = as_mix(r.start_o2, r.start_he, r.start_bar);
    BlendPlan in_bar;
    BlendPlan in_psi;
    int bar_status = compute_blend(target, start, IDEAL_BAR, &in_bar);
    int psi_status = compute_blend(target, start, psi, &in_psi);
    if (bar_status == 0) {
      ASSERT_EQ(0, psi_status);
    }
    if (bar_status == psi_status &&
        (bar_status < 0 ||
         (in_bar.start == in_psi.start && in_bar.he == in_psi.he &&
          in_bar.o2 == in_psi.o2 && in_bar.top == in_psi.top))) {
      ++same;
      continue;
    }
    ++differ;
    ASSERT_EQ(0, psi_status);
    Amounts a = amounts_from(r, in_psi.start);
    long double least = std::fmin(a.he, std::fmin(a.o2, a.n2));
    EXPECT_LT(least, -0.3L + 1e-9L);
    EXPECT_GE(least, -0.3L * PSI_PER_BAR - 1e-9L);
    if (HasFailure()) return;
  }
  EXPECT_GT(differ, 20);
  EXPECT_GT(same, 1000);
}

// Ideal gas adds partial pressures, which do not depend on the order: an
// oxygen-first plan has the usual plan's start and amounts, and its lines
// give the oxygen before the helium, each with its running total.
TEST(PlanBlend, OxygenFirstKeepsTheAmountsAndSwapsTheLines) {
  std::mt19937 rng(20261222);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  int planned = 0;
  for (int i = 0; i < 2000; ++i) {
    Request r = random_request(rng);
    SCOPED_TRACE(describe(r));
    GasMix target = as_mix(r.target_o2, r.target_he, r.target_bar);
    GasMix start = as_mix(r.start_o2, r.start_he, r.start_bar);
    Conditions c = i % 3 == 0 ? Conditions{false, 20, true, AIR} : IDEAL_BAR;
    if (i % 5 == 0) c.top = {0.32, 0, 0};
    Conditions o2_first = c;
    o2_first.o2_first = true;
    BlendPlan usual;
    BlendPlan plan;
    int status = compute_blend(target, start, c, &usual);
    ASSERT_EQ(status, compute_blend(target, start, o2_first, &plan));
    if (status < 0) continue;
    ++planned;
    EXPECT_EQ(usual.start, plan.start);
    EXPECT_EQ(usual.he, plan.he);
    EXPECT_EQ(usual.o2, plan.o2);
    EXPECT_EQ(usual.top, plan.top);
    EXPECT_EQ(usual.bled, plan.bled);

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_plan_lines(plan, o2_first, out);
    std::fclose(out);
    std::string lines(text, size);
    std::free(text);
    const char* unit = c.psi ? "psi" : "bar";
    int width = c.psi ? 4 : 3;
    char o2_line[160];
    char he_line[160];
    std::snprintf(o2_line, sizeof o2_line, "\nAdd %*.0f %s oxygen (->%*.0f)\n",
                  width, plan.o2, unit, width, plan.start + plan.o2);
    std::snprintf(he_line, sizeof he_line, "\nAdd %*.0f %s helium (->%*.0f)\n",
                  width, plan.he, unit, width, plan.start + plan.o2 + plan.he);
    std::size_t o2_at = lines.find(o2_line);
    ASSERT_NE(std::string::npos, o2_at) << lines;
    EXPECT_EQ(o2_at + std::strlen(o2_line) - 1, lines.find(he_line)) << lines;
    if (HasFailure()) return;
  }
  EXPECT_GT(planned, 1000);
}

// Made to end at the target (a registered cylinder's fill), an ideal plan's
// last reading is the target's whole reading and none passes it, from any
// start and in either order; the amounts add up, and the mix they make,
// followed by ideal mixing, is within a point of the target.  Without
// it the same targets end a bar above or below, as they always have.
TEST(PlanBlend, MadeToEndAtTheTargetItNeverPassesIt) {
  std::mt19937 random(232);  // NOLINT(cert-msc32-c,cert-msc51-cpp): seeded
  std::uniform_int_distribution<int> percent(0, 100);
  std::uniform_int_distribution<int> pressure(100, 300);
  int plans = 0;
  int changed = 0;
  for (int i = 0; i < 20000; ++i) {
    int o2 = percent(random);
    int he = percent(random) * (100 - o2) / 100;
    int so2 = percent(random);
    int she = percent(random) * (100 - so2) / 100;
    double p = pressure(random);
    GasMix target = {o2 / 100.0, he / 100.0, p};
    GasMix start = {so2 / 100.0, she / 100.0,
                    std::floor(p * percent(random) / 100)};
    Conditions c = IDEAL_BAR;
    c.o2_first = i % 2 == 1;
    BlendPlan usual;
    if (compute_blend(target, start, c, &usual) < 0) continue;
    c.last_at_target = true;
    BlendPlan capped;
    ASSERT_EQ(0, compute_blend(target, start, c, &capped));
    ++plans;
    EXPECT_EQ(usual.start, capped.start);
    double first = c.o2_first ? capped.o2 : capped.he;
    double second = c.o2_first ? capped.he : capped.o2;
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_GE(capped.top, 0);
    EXPECT_LE(capped.start + first, p);
    EXPECT_LE(capped.start + first + second, p);
    ASSERT_EQ(p, capped.start + first + second + capped.top)
        << o2 << "/" << he << "@" << p << " from " << so2 << "/" << she << "@"
        << start.pressure;
    changed += capped.he != usual.he || capped.o2 != usual.o2 ||
               capped.top != usual.top;
    // Ideal mixing of what is printed.
    auto mix = [&](const BlendPlan& plan, double* mo2, double* mhe) {
      double total = plan.start + plan.he + plan.o2 + plan.top;
      *mo2 = (start.o2 * plan.start + plan.o2 + AIR.o2 * plan.top) / total;
      *mhe = (start.he * plan.start + plan.he) / total;
    };
    double co2;
    double che;
    mix(capped, &co2, &che);
    EXPECT_LE(std::fabs(co2 - target.o2), 0.01);
    EXPECT_LE(std::fabs(che - target.he), 0.01);
  }
  EXPECT_GT(plans, 10000);
  EXPECT_GT(changed, 100);  // the rounding does miss the target often
}

TEST(PlanTopoff, RefusesImpossibleInputAndPrintsNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    const char* what;
    GasMix start;
    double topoff;
  } cases[] = {
      {"top-off below 1 bar", {0.21, 0, 0}, 0.5},
      {"start above top-off", {0.18, 0.45, 250}, 200},
      {"above 100 percent", {0.5, 0.500001, 100}, 200},
      {"negative helium", {0.30, -0.05, 100}, 200},
      {"negative start pressure", {0.21, 0, -50}, 200},
      {"infinite top-off", {0.21, 0, 0}, inf},
      {"NaN oxygen", {nan, 0, 0}, 200},
      {"NaN top-off", {0.21, 0, 0}, nan},
  };
  for (const auto& c : cases) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(-1, plan_topoff(c.start, c.topoff, IDEAL_BAR, f)) << c.what;
    EXPECT_EQ(0, std::ftell(f)) << c.what;
    std::fclose(f);
  }
}

TEST(PlanTopoff, MatchesIdealMixingWithAir) {
  // The mix after topping up, worked out from the partial pressures of the
  // gas left in the cylinder and of the air added, in tenths of percent.
  std::mt19937 rng(161226);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int i = 0; i < 5000; ++i) {
    int topoff = uniform(10, 3000);
    int start_bar = uniform(0, topoff);
    int o2 = uniform(0, 1000);
    int he = uniform(0, 1000 - o2);
    SCOPED_TRACE(std::to_string(o2) + "/" + std::to_string(he) + "@" +
                 std::to_string(start_bar) + " to " + std::to_string(topoff));
    GasMix start = as_mix(o2, he, start_bar);
    TopoffMix mix;
    ASSERT_EQ(0, compute_topoff(start, topoff / 10.0, IDEAL_BAR, &mix));
    long double s = start_bar / 10.0L, t = topoff / 10.0L;
    long double o2_pp = s * o2 / 1000.0L + (t - s) * 0.21L;
    long double he_pp = s * he / 1000.0L;
    EXPECT_NEAR(100 * o2_pp / t, mix.o2_percent, 0.5L + 1e-9L);
    EXPECT_NEAR(100 * he_pp / t, mix.he_percent, 0.5L + 1e-9L);
    EXPECT_FALSE(std::signbit(mix.o2_percent));
    EXPECT_FALSE(std::signbit(mix.he_percent));
    EXPECT_EQ(topoff / 10.0, mix.pressure);
    if (HasFailure()) return;
  }
}

}  // namespace
