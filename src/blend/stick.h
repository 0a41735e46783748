#ifndef VORN_BLEND_STICK_H_
#define VORN_BLEND_STICK_H_

// A fill by continuous blending: the compressor fills the cylinder from its
// start to the target's reading in one step, drawing air with oxygen (and,
// for a trimix stick, helium) added at its intake, at one intake mix
// throughout.  With the nitrox stick the helium goes in first by partial
// pressure, to a whole reading, and the stick adds oxygen alone.
//
// The intake is made of air, oxygen and helium, so it holds at least the
// oxygen that its air brings with its nitrogen: its gases are the helium,
// oxygen and air of a partial-pressure fill with air on top, spread over
// the whole fill.  A stick fill therefore starts where that fill starts:
// the typed pressure, or the bleed-down that the residual gas needs (an
// intake gas would be below zero otherwise).  Ideal gas: the intake's
// fraction of each gas is (Pf f - P0 f0) / (Pf - P0).  Real gas: with W the
// target's moles per litre at its whole reading and S the start's at its
// own, (W f - S f0) / (W - S); the nitrox stick's intake brings the oxygen
// to the target at the target's reading, and the helium's rounding to a
// whole reading is left in the mix.

#include "blend/types.h"

/// Why a stick fill is refused.
enum StickFault {
  STICK_FITS,         // it plans
  STICK_UNREACHABLE,  // no start makes every intake gas at least zero
  STICK_OVER_MAX,     // the intake holds more oxygen than the stick's limit
  STICK_NO_ANSWER,    // the equation of state found no state
};

/// A stick fill as it is printed.
struct StickPlan {
  StickFault fault;
  double start;       // the pressure to start from, after any bleed-down
  bool bled;          // start is a bleed-down, not the pressure as typed
  double helium;      // nitrox: whole units of helium first; else 0
  double he_reading;  // the pressure after the helium (start without it)
  double reading;     // the reading the compressor fills to
  // The intake that reaches the target, as fractions; and as printed and
  // set, in whole tenths of a percent.  Its pressure is not used.
  GasMix exact;
  GasMix intake;
  // What the oxygen analyser at the intake reads, in whole tenths of a
  // percent as fractions: with only the helium flowing (air's oxygen
  // diluted by the helium), and with the oxygen flowing too; NaN where
  // that gas does not flow (the nitrox stick has no helium).
  double he_setpoint;
  double o2_setpoint;
};

/// Plans a stick fill (conditions.method a stick; the top gas is air); 0,
/// or -1 with the fault in *plan.
int compute_stick(GasMix target, GasMix start, Conditions conditions,
                  StickPlan* plan);

// Among the mixes at target's pressure with oxygen and helium in whole
// tenths of a percent that compute_stick plans from start, the one with
// the smallest larger change of the two, then the smallest sum of changes,
// then more oxygen, then less helium, as nearest_reachable orders them.  A
// stick fill starts where the partial-pressure fill with air starts, so no
// mix that the latter refuses is planned by a stick: the search begins at
// that fill's nearest mix and walks outwards from there, passing over the
// mixes whose intake cannot stay within the stick's limit whatever the
// start.  -1 when there is none, or when the search's bound on its work
// ends it before it has proved an answer.
/// The nearest mix in whole tenths that a stick fill plans; 0, or -1.
int nearest_stick(GasMix target, GasMix start, Conditions conditions,
                  GasMix* nearest);

#endif  // VORN_BLEND_STICK_H_
