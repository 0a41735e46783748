#ifndef VORN_BLEND_REAL_H_
#define VORN_BLEND_REAL_H_

// Fill plans and top-offs on GERG-2008, for compute_blend and
// compute_topoff, which check the mixes and pressures first.

#include "blend/blend.h"

/// The real-gas fill plan in whole gauge readings; 0, or -1 when none is
/// sound or the equation of state has no answer.
int compute_real_blend(GasMix target, GasMix start, Conditions conditions,
                       BlendPlan* plan);

/// The real-gas mix after topping start up with the top gas; 0 or -1.
int compute_real_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, TopoffMix* mix);

#endif  // VORN_BLEND_REAL_H_
