#ifndef VORN_TESTS_SUPPORT_FILL_STATION_H_
#define VORN_TESTS_SUPPORT_FILL_STATION_H_

// A fill station simulated on the equation of state, for the tests and the
// fuzzer: it follows a printed real-gas plan the way a blender does, by
// adding each gas in the printed order (oxygen before helium where the
// conditions say so, the last one as they name it) until the gauge shows
// the printed reading, and searches
// every whole reading for a start that a refused plan could have used.  It
// is written apart from the calculators on purpose and shares nothing with
// them but the equation of state.

#include "blend/blend.h"

/// What the cylinder holds after a plan is followed.
struct FilledCylinder {
  double o2;       // mole fraction
  double he;       // mole fraction
  double n2;       // mole fraction
  double reading;  // the gauge at the end, in the conditions' unit
};

/// Follows plan from a cylinder holding start (its pressure as read before
/// any bleed-down); false when the equation of state gives no answer.
bool follow_real_plan(GasMix start, const BlendPlan& plan,
                      Conditions conditions, FilledCylinder* cylinder);

/// Tops start up with the top gas until the gauge reads topoff_pressure;
/// false when the equation of state gives no answer.
bool follow_real_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, FilledCylinder* cylinder);

/// How far a followed plan misses the target: the largest difference in
/// oxygen, helium or nitrogen, as partial pressure in bar at the target's
/// pressure.
double real_plan_miss(GasMix target, const FilledCylinder& cylinder,
                      Conditions conditions);

/// True when helium, oxygen and top gas, added from `reading` of the starting
/// mix, are all at least -0.3 bar (as ideal gas, any unit) plus margin, in
/// mol/L: a small positive margin leaves out the starts on the edge, where
/// the last bit decides, and a small negative one lets them in.
bool real_start_fills(GasMix target, GasMix start, double reading,
                      Conditions conditions, double margin);

/// The first whole reading from 0 up to start's pressure from which the
/// target can be filled with 1e-9 mol/L to spare, or -1 when there is none.
double first_real_start(GasMix target, GasMix start, Conditions conditions);

#endif  // VORN_TESTS_SUPPORT_FILL_STATION_H_
