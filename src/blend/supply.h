#ifndef VORN_BLEND_SUPPLY_H_
#define VORN_BLEND_SUPPLY_H_

// What a fill takes: the cylinder's water volume, the free gas of each
// addition, its cost, and how the supply banks deliver each addition.
//
// Free gas is litres at 1.01325 bar and 15 degrees Celsius, or with psi
// cubic feet at 14.696 psi and 70 degrees Fahrenheit; 14.696 psi is taken
// as the atmosphere of the gauges, 1.01325 bar, so that both references
// stand at the same pressure.  Readings are gauge pressures in the unit in
// force.  An amount of gas added is moles per litre of the cylinder for real
// gas and the unit (bar or psi) for ideal gas.

#include "blend/blend.h"

/// The most cylinders in one supply bank.
inline constexpr int MAX_BANKS = 8;

/// Litres in one cubic foot.
inline constexpr double LITRES_PER_CUBIC_FOOT = 28.316846592;

/// One cylinder of a supply bank: water litres and the reading it holds.
struct BankCylinder {
  double litres;
  double reading;
};

/// Free gas of each gas a fill adds.
struct FreeGas {
  double he;
  double o2;
  double top;
};

/// Prices per litre of free gas (per cubic foot with psi).
struct Prices {
  double o2;
  double he;
  double top;
};

/// The cost of each gas and of the whole fill.
struct FillCost {
  double he;
  double o2;
  double top;
  double total;  // the sum of the three unrounded costs
};

/// One addition of a plan, as the banks see it.  plan_step fills it; a
/// caller that already follows the plan in moles may fill it itself.
struct PlanStep {
  GasMix before;   // the cylinder's mix; pressure: its reading before
  GasMix gas;      // the gas added; its pressure is not read
  double reading;  // the printed reading after the step
  double held;     // real gas: mol/L before the step; ideal gas: not read
  double added;    // mol/L (real gas) or unit (ideal gas) the step adds
};

/// One bank cylinder opened in the cascade of a step.
struct SupplyStop {
  int bank;        // its number as typed, from 1
  double from;     // its reading when opened
  double to;       // its reading when closed
  double reading;  // the cylinder's reading when it is closed
};

/// How the banks deliver one step.
struct StepSupply {
  int stop_count;
  SupplyStop stop[MAX_BANKS];
  bool boosted;       // the cascade ended below the step's reading
  double boost_from;  // the cylinder's reading when the booster starts
  double boost_to;    // its reading when it stops (short of the step's)
  double boost_gas;   // free gas the booster moves
  double short_gas;   // free gas the banks could not deliver
};

/// The water litres that hold capacity_cf cubic feet of air at rated_psi
/// gauge and 70 F in GERG-2008 into *litres; 0, or -1 without an answer.
int water_litres(double capacity_cf, double rated_psi, double* litres);

/// Follows one step of a plan from the mix `before` at its pressure to
/// `reading` with `gas` into *step; 0, or -1 without an answer.
int plan_step(Conditions conditions, GasMix before, GasMix gas, double reading,
              PlanStep* step);

/// The mix in the cylinder after a step, its pressure the step's reading,
/// into *mix; 0, or -1 when the cylinder holds nothing.
int mix_after_step(const PlanStep& step, GasMix* mix);

/// Follows the step after `previous`, from the mix it ends with, to
/// `reading` with `gas` into *step, without solving for that mix's density
/// again; 0, or -1 without an answer.
int plan_next_step(Conditions conditions, const PlanStep& previous, GasMix gas,
                   double reading, PlanStep* step);

/// Free gas of an amount added to a cylinder of `litres` water volume.
double free_gas(Conditions conditions, double litres, double added);

/// The cost of each gas at its price, and their total.
FillCost fill_cost(FreeGas gas, Prices prices);

/// Delivers one step from the bank of its gas, updating the bank's readings
/// in place, into *out; 0, or -1 on bad input or without an answer.
int supply_step(Conditions conditions, double litres, const PlanStep& step,
                BankCylinder* bank, int bank_count, StepSupply* out);

#endif  // VORN_BLEND_SUPPLY_H_
