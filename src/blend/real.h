#ifndef VORN_BLEND_REAL_H_
#define VORN_BLEND_REAL_H_

// Fill plans and top-offs on GERG-2008, for compute_blend and
// compute_topoff, which check the mixes and pressures first; and a cylinder
// followed through a fill in the equation of state, which both are built
// on.  A reading is gauge pressure in the conditions' unit at their
// temperature, up to 350 bar absolute.  A gauge shows whole readings, so
// filling to a reading up to half a unit below the cylinder's adds nothing;
// one further below is an error (a bleed-down is not a fill).

#include "blend/types.h"

/// Moles per litre of each gas in a cylinder (the volume cancels).
struct Moles {
  double o2;
  double he;
  double n2;
};

/// The moles of all three gases, summed in this order.
inline double total_of(Moles m) { return m.o2 + m.he + m.n2; }

/// The moles per litre of mix at gauge reading `reading`; 0, or -1 (none).
int moles_at_reading(GasMix mix, double reading, Conditions conditions,
                     Moles* m);

/// The gauge reading of *m into *reading; 0, or -1 when the model has none.
int reading_of_moles(Moles m, Conditions conditions, double* reading);

/// Adds `gas` to *m until the gauge reads `reading`; 0, or -1 (none).
int fill_to_reading(Moles* m, GasMix gas, double reading,
                    Conditions conditions);

/// Where a real-gas fill starts, and the moles per litre at either end.
struct RealStart {
  double reading;  // the typed reading, or the whole one a bleed-down reaches
  bool bled;       // reading is a bleed-down's
  double wanted;   // the target's moles per litre at its reading
  double held;     // the start's moles per litre at `reading`
};

/// The start of a fill with the conditions' top gas: the typed reading, or
/// else the highest whole one below it from which every addition is at least
/// -0.3 bar of ideal gas; 0, or -1 when none is or the model has no answer.
int real_fill_start(GasMix target, GasMix start, Conditions conditions,
                    RealStart* out);

/// The real-gas fill plan in whole gauge readings; 0, or -1 when none is
/// sound or the equation of state has no answer.
int compute_real_blend(GasMix target, GasMix start, Conditions conditions,
                       BlendPlan* plan);

/// The real-gas mix after topping start up with the top gas; 0 or -1.
int compute_real_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, TopoffMix* mix);

#endif  // VORN_BLEND_REAL_H_
