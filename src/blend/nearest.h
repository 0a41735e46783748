#ifndef VORN_BLEND_NEAREST_H_
#define VORN_BLEND_NEAREST_H_

// Why compute_blend refuses a target whose numbers are in range, and the
// nearest mix at the same pressure that it plans instead.  Both read the
// balances of balance.h: for one target every addition is a - b * s in the
// amount s of starting gas kept (bar of ideal gas, or mol/L of real gas),
// and s can lie anywhere from what the cylinder holds bled to 0 on the gauge
// (nothing for ideal gas, one atmosphere of its gas for real gas) up to what
// it holds as typed.  An addition passes down to the tolerance that
// compute_blend applies.  The start is the mix as typed, its pressure as
// typed; an omitted start is empty_cylinder(conditions).

#include <cstdint>

#include "blend/blend.h"

/// The gases of a fill, named by a refusal.
enum class Gas { OXYGEN, HELIUM, NITROGEN };

/// What stands between the start and the target.
enum class Obstacle {
  // The target plans; nothing stands in the way.
  NONE,
  // The top gas brings more oxygen with the nitrogen that the target needs
  // than the target holds, and keeping gas in the cylinder does not make up
  // for it.
  TOP_GAS_OXYGEN,
  // The top gas brings more helium with the nitrogen that the target needs
  // than the target holds, and keeping gas in the cylinder does not make up
  // for it.
  TOP_GAS_HELIUM,
  // The target holds a larger share of nitrogen than the top gas does, so
  // the top gas brings too much oxygen and too much helium at once.
  TOP_GAS_LEAN,
  // Even bled to 0 on the gauge the cylinder still holds too much of the
  // refusal's gas (oxygen, helium or nitrogen) for the target; this happens
  // only for real gas, where one atmosphere of the old gas stays in.
  RESIDUAL,
  // The cylinder's own gas holds too much of the refusal's gas unless it is
  // bled to at most keep_at_most, but the top gas brings too much of the
  // refusal's other gas (oxygen or helium) unless at least keep_at_least of
  // the cylinder's gas, which brings less of it, is kept; and keep_at_least
  // is the higher reading.
  BLEED_CONFLICT,
  // Some start pressures would do, from keep_at_least to keep_at_most, but
  // none of them is a whole reading of the gauge or the typed pressure: the
  // window lies between two whole readings.
  BETWEEN_READINGS,
};

/// Why a target cannot be filled from a start.
struct Diagnosis {
  Obstacle obstacle;
  Gas gas;    // RESIDUAL and BLEED_CONFLICT: the gas there is too much of
  Gas other;  // BLEED_CONFLICT: the gas that the top gas brings too much of
  // BLEED_CONFLICT and BETWEEN_READINGS: readings in the unit in force.
  double keep_at_most;
  double keep_at_least;
};

// Fills *refusal.  The reason is the first that holds of: an addition that
// fails even from an empty cylinder (the top gas), one that fails at every
// start from 0 on the gauge to the typed pressure (the cylinder's residue),
// two that no single start satisfies together (a bleed conflict), and else
// a window of starts without a whole reading.  Returns -1 for inputs that
// compute_blend rejects before it plans (mixes, pressures, temperature, top
// gas, a real-gas target beyond 350 bar) or when the equation of state has
// no answer.
/// Why target cannot be filled from start; 0, or -1 on out-of-range input.
int diagnose_refusal(GasMix target, GasMix start, Conditions conditions,
                     Diagnosis* refusal);

// Among the mixes at target's pressure with oxygen and helium in whole
// tenths of a percent (o2 + he <= 100 %) that compute_blend plans from start
// under conditions, the one with the smallest larger change of the two,
// then the smallest sum of changes, then more oxygen, then less helium; a
// target off the grid is measured from where it lies, exactly to a
// hundred-thousandth of a percent, so that a target typed on a half ties
// the tenths either side of it.  The fractions are
// built as the front end reads a typed mix, (tenths / 10.0) / 100, so that
// the mix printed with one decimal and typed again plans.  A target that
// plans is its own answer.  Returns -1 for the inputs that
// diagnose_refusal rejects, and when the search's bounds on its work
// (rings, plans and density solves) end it before it has proved an answer.
// For inputs in range some mix always plans: the cylinder's own gas bled to
// 0 and topped up with the top gas, brought onto the grid with a little
// helium and oxygen.
/// The nearest mix in whole tenths that compute_blend plans; 0, or -1.
int nearest_reachable(GasMix target, GasMix start, Conditions conditions,
                      GasMix* nearest);

// The rule's changes are counted in whole units of a hundred-thousandth of
// a percent, 1e-7 of the whole, so that they compare exactly: a target
// typed with up to five decimals lies on a whole unit.
/// Units of the keys below in one tenth of a percent.
constexpr std::int64_t UNITS_PER_TENTH = 10000;

/// A mix in whole tenths of a percent as the rule of the nearest mix orders
/// it against a target: the larger change, the sum of the changes (units).
struct NearestKey {
  std::int64_t larger;
  std::int64_t sum;
  int o2;  // whole tenths of a percent
  int he;
};

/// The mix in whole tenths nearest a target, and how far off it the target
/// lies in the larger of the two (units).
struct NearestCentre {
  int o2;
  int he;
  std::int64_t off;
};

/// The grid's mix nearest target, halves up, and target's distance from it.
NearestCentre nearest_centre(GasMix target);

/// The key of the mix o2/he, in whole tenths of a percent, from target.
NearestKey nearest_key(GasMix target, int o2, int he);

/// True when a comes before b: a smaller larger change, then a smaller sum,
/// then more oxygen, then less helium.
bool nearest_precedes(NearestKey a, NearestKey b);

#endif  // VORN_BLEND_NEAREST_H_
