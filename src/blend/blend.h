#ifndef VORN_BLEND_BLEND_H_
#define VORN_BLEND_BLEND_H_

#include <cstdio>

/// One gas mix: oxygen and helium as fractions of the whole, pressure in bar.
/// Nitrogen is never stored; it is always 1 - he - o2.
struct GasMix {
  double o2;
  double he;
  double pressure;
};

/// Nitrogen fraction of air; air is taken as 21/79 oxygen/nitrogen, no helium.
inline constexpr double AIR_N2 = 0.79;

/// An addition at or above this many bar counts as not negative.
inline constexpr double DRAIN_TOLERANCE = -0.3;

/// A fill plan as it is printed: where to start and the whole bar to add.
struct BlendPlan {
  double start;  // bar, after any bleed-down; never negative
  double he;     // bar of helium to add
  double o2;     // bar of oxygen to add
  double air;    // bar of air to add
};

/// A top-off result: the mix after topping up with air, in whole percent.
struct TopoffMix {
  double o2_percent;
  double he_percent;
  double pressure;
};

/// Rounds to the nearest whole number, halves away from zero, keeping the sign.
double round_bar(double x);

/// Computes the fill plan from start to target; 0, or -1 when none is sound.
int compute_blend(GasMix target, GasMix start, BlendPlan* plan);

/// Computes and prints the four lines of the fill plan to out; 0 or -1.
int plan_blend(GasMix target, GasMix start, std::FILE* out = stdout);

/// Computes the mix after topping start up with air; 0, or -1 on bad input.
int compute_topoff(GasMix start, double topoff_pressure, TopoffMix* mix);

/// Computes and prints the top-off line to out; 0 or -1.
int plan_topoff(GasMix start, double topoff_pressure, std::FILE* out = stdout);

#endif  // VORN_BLEND_BLEND_H_
