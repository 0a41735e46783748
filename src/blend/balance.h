#ifndef VORN_BLEND_BALANCE_H_
#define VORN_BLEND_BALANCE_H_

// The balances of a fill, shared by the ideal-gas and the real-gas plans.
// An amount of gas is bar of partial pressure for ideal gas and moles per
// litre for real gas; the balances are the same in both.

#include "blend/types.h"

/// Amounts of each gas to add; n2 is the nitrogen the top gas brings.
struct Additions {
  double he;
  double n2;
  double top;
  double o2;
};

/// The additions that turn start_amount of the starting mix into
/// target_amount of the target mix, with top as the gas added last; the
/// mixes' pressures are not read.
Additions additions_from(double target_amount, GasMix target,
                         double start_amount, GasMix start, GasMix top);

/// True when helium, oxygen and either the nitrogen or the top gas are all
/// at least tolerance (finite, not NaN).
bool is_fillable(Additions add, double tolerance, bool test_nitrogen);

/// The most starting gas at which every addition can still be at least
/// tolerance: +inf when none limits it, NaN when no amount will do.
double start_limit(double target_amount, GasMix target, GasMix start,
                   GasMix top, double tolerance, bool test_nitrogen);

#endif  // VORN_BLEND_BALANCE_H_
