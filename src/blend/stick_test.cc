#include "blend/stick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "blend/blend.h"
#include "blend/nearest.h"
#include "support/fill_station.h"

namespace {

// A fraction in whole tenths of a percent, built as vorn builds them.
double tenths(int t) { return (t / 10.0) / 100; }

Conditions stick_conditions(bool real, Method method, bool psi = false) {
  Conditions c = IDEAL_BAR;
  c.real = real;
  c.psi = psi;
  c.method = method;
  return c;
}

std::string describe(GasMix target, GasMix start, Conditions c) {
  return std::to_string(target.o2 * 100) + "/" +
         std::to_string(target.he * 100) + "@" +
         std::to_string(target.pressure) + " from " +
         std::to_string(start.o2 * 100) + "/" + std::to_string(start.he * 100) +
         "@" + std::to_string(start.pressure) + (c.real ? " real" : " ideal") +
         (c.method == METHOD_STICK_NITROX ? " nitrox" : " trimix") +
         (c.psi ? " psi" : "");
}

// Where a cylinder ends when the printed plan is followed, and each gas's
// fraction there.
struct End {
  double o2;
  double he;
  double absolute;  // the end's pressure in bar, absolute for real gas
};

// Ideal gas by hand: the start's partial pressures at the reading it is
// bled to, the nitrox stick's helium, then the printed intake until the
// cylinder holds the reading the compressor fills to.
End follow_ideal(GasMix start, const StickPlan& p, Conditions c) {
  double o2 = start.o2 * p.start;
  double he = start.he * p.start + p.helium;
  double added = p.reading - (p.start + p.helium);
  o2 += added * p.intake.o2;
  he += added * p.intake.he;
  double unit = c.psi ? 14.503773773 : 1;
  return {o2 / p.reading, he / p.reading, p.reading / unit};
}

// Real gas on the test's fill station, which shares nothing with the
// calculators but the equation: the printed intake is its top gas.  A
// start that needs no bleed-down is followed from the pressure typed.
End follow_real(GasMix start, const StickPlan& p, Conditions c) {
  BlendPlan plan = {p.bled ? p.start : std::round(p.start), p.helium, 0,
                    p.reading - p.he_reading, p.bled};
  c.top = p.intake;
  FilledCylinder end;
  EXPECT_TRUE(follow_real_plan(start, plan, c, &end));
  double unit = c.psi ? 14.503773773 : 1;
  return {end.o2, end.he, p.reading / unit + 1.01325};
}

// The gases of the intake that a plan from `at` adds are all at least zero,
// so that none is left out within the tolerance.
bool nothing_left_out(GasMix target, GasMix start, const StickPlan& p,
                      Conditions c) {
  if (c.real) {
    // real_start_fills tests each gas at -0.3 bar plus the margin: a margin
    // of 0.3 bar of ideal gas at the temperature tests it at zero.
    double margin = 0.3 * 100 / (8.314472 * (c.temperature + 273.15));
    Conditions air = c;
    air.top = AIR;
    return real_start_fills(target, start, p.start, air, margin);
  }
  double pf = target.pressure;
  double n2 =
      pf * (1 - target.o2 - target.he) - p.start * (1 - start.o2 - start.he);
  double he = pf * target.he - p.start * start.he;
  double o2 = pf * target.o2 - p.start * start.o2 - 0.21 * n2 / 0.79;
  return n2 >= 0 && he >= 0 && o2 >= 0;
}

// Every plan, followed as printed, lands on the target: oxygen and helium
// within the printed tenth, the intake's rounding, where no gas was left
// out; within a gas left out within the tolerance, 0.3 bar, besides.  The
// nitrox stick's helium lands within half a whole reading, its rounding,
// and the nitrogen takes up the rest.
void expect_lands(GasMix target, GasMix start, Conditions c, int* planned) {
  SCOPED_TRACE(describe(target, start, c));
  StickPlan p;
  if (compute_stick(target, start, c, &p) != 0) return;
  ++*planned;
  End end = c.real ? follow_real(start, p, c) : follow_ideal(start, p, c);
  double slack = nothing_left_out(target, start, p, c) ? 0 : 0.3 / end.absolute;
  double unit = c.psi ? 14.503773773 : 1;
  double tenth = 0.001 + 1e-9;
  // Where the helium's rounding leaves the nitrox less oxygen than air
  // brings, the stick adds air alone: oxygen misses by its 21 %.
  double helium = c.method == METHOD_STICK_NITROX ? 0.5 / unit : 0;
  EXPECT_LE(std::fabs(end.o2 - target.o2),
            tenth + slack + 0.21 * helium / end.absolute);
  EXPECT_LE(std::fabs(end.he - target.he),
            tenth + slack + helium / end.absolute);
}

GasMix random_mix(std::mt19937* rng, double pressure) {
  std::uniform_int_distribution<int> tenths(0, 1000);
  int o2 = tenths(*rng);
  int he = std::uniform_int_distribution<int>(0, 1000 - o2)(*rng);
  return {(o2 / 10.0) / 100, (he / 10.0) / 100, pressure};
}

TEST(Stick, EveryPlanFollowedAsPrintedLandsOnTheTarget) {
  std::mt19937 rng(2222);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (bool real : {false, true}) {
    for (Method m : {METHOD_STICK, METHOD_STICK_NITROX}) {
      int planned = 0;
      int tries = real ? 300 : 2000;
      for (int i = 0; i < tries; ++i) {
        bool psi = i % 5 == 4;
        Conditions c = stick_conditions(real, m, psi);
        double unit = psi ? 14.503773773 : 1;
        c.temperature = real ? -40 + (i % 13) * 10 : 20;
        c.stick_max = std::uniform_int_distribution<int>(21, 100)(rng) / 100.0;
        double pf =
            std::round(std::uniform_real_distribution<>(50, 330)(rng) * unit);
        GasMix target = random_mix(&rng, pf);
        GasMix start = i % 3 == 0
                           ? empty_cylinder(c)
                           : random_mix(&rng, std::round(pf * (i % 7) / 7));
        expect_lands(target, start, c, &planned);
      }
      // The sample is made to plan often enough to mean something.
      EXPECT_GT(planned, tries / 10) << real << " " << m;
    }
  }
}

// The intake is what the formula gives, in whole tenths; the setpoints are
// air's 21 % diluted by the intake's helium, then the intake's oxygen.
// By hand: 21/35 at 232 bar from empty needs 35 % helium and 21 % oxygen
// at the intake, which is 65 % air (13.65 % oxygen, 13.7 on the analyser)
// and 7.35 % oxygen; from 21/35 at 100 bar, (232 * 0.32 - 100 * 0.21) /
// 132 = 40.3 % oxygen and (232 * 0.35 - 100 * 0.35) / 132 = 35 % helium.
TEST(Stick, IntakeAndSetpointsByHand) {
  Conditions c = stick_conditions(false, METHOD_STICK);
  StickPlan p;
  ASSERT_EQ(0, compute_stick({0.21, 0.35, 232}, {0, 0, 0}, c, &p));
  EXPECT_EQ(tenths(210), p.intake.o2);
  EXPECT_EQ(tenths(350), p.intake.he);
  EXPECT_EQ(tenths(137), p.he_setpoint);
  EXPECT_EQ(tenths(210), p.o2_setpoint);
  EXPECT_FALSE(p.bled);
  EXPECT_EQ(232, p.reading);

  ASSERT_EQ(-1, compute_stick({0.32, 0.35, 232}, {0.21, 0.35, 100}, c, &p));
  EXPECT_EQ(STICK_OVER_MAX, p.fault);
  EXPECT_EQ(tenths(403), p.intake.o2);
  c.stick_max = 0.41;
  ASSERT_EQ(0, compute_stick({0.32, 0.35, 232}, {0.21, 0.35, 100}, c, &p));
  EXPECT_EQ(tenths(350), p.intake.he);

  // Helium alone at the intake (heliair): no oxygen flows.
  ASSERT_EQ(0, compute_stick({0.168, 0.2, 200}, {0, 0, 0}, c, &p));
  EXPECT_EQ(tenths(168), p.intake.o2);
  EXPECT_TRUE(std::isnan(p.o2_setpoint));
  EXPECT_EQ(tenths(168), p.he_setpoint);

  // Nitrox after helium: 18/45 at 200 from empty is 90 bar of helium and
  // 36 bar of oxygen in 110 bar of nitrox, 32.7 %.
  c.method = METHOD_STICK_NITROX;
  ASSERT_EQ(0, compute_stick({0.18, 0.45, 200}, {0, 0, 0}, c, &p));
  EXPECT_EQ(90, p.helium);
  EXPECT_EQ(90, p.he_reading);
  EXPECT_EQ(tenths(327), p.intake.o2);
  EXPECT_EQ(0, p.intake.he);
  EXPECT_TRUE(std::isnan(p.he_setpoint));
  EXPECT_EQ(tenths(327), p.o2_setpoint);
}

// A bleed-down only where the residual gas needs one, and to the reading the
// partial-pressure plan with air bleeds to; a target that needs less oxygen
// than air brings, or more than the limit, is refused.
TEST(Stick, BleedsAsThePartialPressurePlanAndRefusesWhatNoStickMakes) {
  for (bool real : {false, true}) {
    for (Method m : {METHOD_STICK, METHOD_STICK_NITROX}) {
      Conditions c = stick_conditions(real, m);
      SCOPED_TRACE(describe({0.18, 0.45, 200}, {0.1, 0.7, 150}, c));
      Conditions partial = c;
      partial.method = METHOD_PARTIAL;
      BlendPlan pp;
      StickPlan p;
      ASSERT_EQ(
          0, compute_blend({0.18, 0.45, 200}, {0.1, 0.7, 150}, partial, &pp));
      ASSERT_EQ(0, compute_stick({0.18, 0.45, 200}, {0.1, 0.7, 150}, c, &p));
      EXPECT_TRUE(p.bled);
      EXPECT_EQ(pp.start, p.start);
      ASSERT_EQ(0, compute_stick({0.18, 0.45, 200}, {0.18, 0.45, 100}, c, &p));
      EXPECT_FALSE(p.bled);
      EXPECT_EQ(100, p.start);

      EXPECT_EQ(-1, compute_stick({0.10, 0.50, 200}, {0, 0, 0}, c, &p));
      EXPECT_EQ(STICK_UNREACHABLE, p.fault);
      EXPECT_EQ(-1, compute_stick({0.5, 0, 200}, {0.21, 0, 50}, c, &p));
      EXPECT_EQ(STICK_OVER_MAX, p.fault);
    }
  }
}

// The nearest mix that a stick makes, against a search of every mix in
// whole tenths that could come before it: it plans, and none before it
// does.  Some refused for the limit, some for the balances, some both; from
// empty, from a leaner and a richer residual, and with a bleed-down that
// the helium-rich residual needs, where less helium lets more of it go.
void expect_nearest(GasMix target, GasMix start, Conditions c) {
  SCOPED_TRACE(describe(target, start, c));
  StickPlan p;
  ASSERT_NE(0, compute_stick(target, start, c, &p));
  GasMix nearest;
  ASSERT_EQ(0, nearest_stick(target, start, c, &nearest));
  int o2 = static_cast<int>(std::lround(nearest.o2 * 1000));
  int he = static_cast<int>(std::lround(nearest.he * 1000));
  EXPECT_EQ((o2 / 10.0) / 100, nearest.o2);
  EXPECT_EQ((he / 10.0) / 100, nearest.he);
  EXPECT_EQ(target.pressure, nearest.pressure);
  EXPECT_EQ(0, compute_stick(nearest, start, c, &p));
  NearestKey found = nearest_key(target, o2, he);
  NearestCentre centre = nearest_centre(target);
  int reach = static_cast<int>(found.larger / 10000) + 1;
  for (int x = centre.o2 - reach; x <= centre.o2 + reach; ++x) {
    for (int y = centre.he - reach; y <= centre.he + reach; ++y) {
      if (x < 0 || y < 0 || x + y > 1000) continue;
      if (!nearest_precedes(nearest_key(target, x, y), found)) continue;
      GasMix mix = {(x / 10.0) / 100, (y / 10.0) / 100, target.pressure};
      EXPECT_NE(0, compute_stick(mix, start, c, &p)) << x << "/" << y;
    }
  }
}

TEST(Stick, TheNearestMixPlansAndNoneBeforeItDoes) {
  for (Method m : {METHOD_STICK, METHOD_STICK_NITROX}) {
    Conditions ideal = stick_conditions(false, m);
    expect_nearest({0.5, 0, 232}, {0, 0, 0}, ideal);
    expect_nearest({0.5, 0.1, 200}, {0.21, 0, 100}, ideal);
    expect_nearest({0.47, 0.2, 200}, {0.5, 0, 100}, ideal);
    expect_nearest({0.3, 0.3, 232}, {0.1, 0.7, 100}, ideal);
    expect_nearest({0.10, 0.50, 200}, {0, 0, 0}, ideal);
    expect_nearest({0.15, 0.2, 200}, {0.32, 0, 50}, ideal);
    Conditions tight = ideal;
    tight.stick_max = 0.3;
    tight.psi = true;
    expect_nearest({0.32, 0.25, 3000}, {0.18, 0.45, 1000}, tight);
    expect_nearest({0.3205, 0.24995, 3000}, {0.18, 0.45, 1000}, tight);

    Conditions real = stick_conditions(true, m);
    expect_nearest({0.41, 0, 232}, {0, 0, 0}, real);
    expect_nearest({0.42, 0.1, 200}, {0.32, 0, 50}, real);
    expect_nearest({0.36, 0.3, 232}, {0.1, 0.7, 60}, real);
    expect_nearest({0.11, 0.45, 200}, {0.21, 0, 100}, real);
  }
}

}  // namespace
