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

#include "blend/types.h"

/// The most cylinders in one supply bank.
inline constexpr int MAX_BANKS = 8;

/// The highest absolute pressure in bar at which a real-gas bank cylinder
/// is followed: GERG-2008's extended range, for the one gas it holds.
// The cylinder being filled keeps REAL_GAS_LIMIT_BAR, the range of the
// equation's stated uncertainty for mixtures; a bank holds a pure gas or
// a fixed top gas, and storage runs above 350 bar (6000 psi, 414 bar, is
// common).
inline constexpr double BANK_LIMIT_BAR = 700;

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

/// Prices per litre of free gas (per cubic foot with psi): the top gas's
/// from a top bank or any source, and air's from the compressor, where the
/// fill has no top bank.
struct Prices {
  double o2;
  double he;
  double top;
  double air;  // the top gas's price unless the station sets its own
};

/// The cost of each gas and of the whole fill.
struct FillCost {
  double he;
  double o2;
  double top;
  double total;  // the sum of the three unrounded costs
};

/// One addition of a plan, as the banks see it.
// plan_step and plan_next_step fill it; a caller that already follows the
// plan in moles may fill it itself.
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

/// The station's booster: one that draws a bank cylinder down to a floor,
/// or none at all.  Zero, as a record left empty holds it, is a booster
/// that draws down to 0 on the gauge.
struct Booster {
  double floor;  // the reading it leaves in a bank cylinder, in the unit
  bool none;     // the station has no booster: the cascade alone
};

/// How the banks deliver one step.
struct StepSupply {
  int stop_count;
  SupplyStop stop[MAX_BANKS];
  bool boosted;       // the booster ran: the cascade ended below the reading
  double boost_from;  // the cylinder's reading when the booster starts
  double boost_to;    // its reading when it stops (short of the step's)
  double boost_gas;   // free gas the booster moves
  double short_gas;   // free gas the banks could not deliver
};

/// Water litres that hold a rated capacity of air; 0, or -1 without one.
// capacity_cf cubic feet of free air (ideal gas at one atmosphere and
// 70 F) fill the cylinder to rated_psi gauge at 70 F, as GERG-2008 air
// (AIR: 21 % oxygen, 79 % nitrogen).  Both must be finite and above 0,
// and the rated pressure within REAL_GAS_LIMIT_BAR.
int water_litres(double capacity_cf, double rated_psi, double* litres);

/// True when a bank cylinder at `reading` can be followed: always for
/// ideal gas, up to BANK_LIMIT_BAR absolute for real gas.
bool bank_within_model(Conditions conditions, double reading);

/// One addition from `before` at its pressure to `reading`; 0 or -1.
// Real gas: held is the density of `before` at its pressure and added
// the moles per litre of `gas` that bring the gauge to `reading` (within
// a ten-thousandth of a bar).  Ideal gas: held is before's pressure and
// added the reading less it.  A reading not above before's adds 0.
int plan_step(Conditions conditions, GasMix before, GasMix gas, double reading,
              PlanStep* step);

/// The mix after a step, at the step's reading; 0, or -1 when it is empty.
int mix_after_step(const PlanStep& step, GasMix* mix);

/// The addition after `previous`, from the mix it ends with; 0 or -1.
// The same as plan_step from that mix at previous.reading, but the
// density is carried over (previous.held + previous.added) instead of
// searched for again, which saves a third of a step's cost.
int plan_next_step(Conditions conditions, const PlanStep& previous, GasMix gas,
                   double reading, PlanStep* step);

/// Free gas of an amount added (PlanStep::added) to a cylinder of litres.
// Real gas: added * litres moles as ideal gas at the reference, n R T / p.
// Ideal gas, the blender's convention: bar added * litres, or psi added /
// 14.503773773 * litres / 28.316846592 cubic feet.
double free_gas(Conditions conditions, double litres, double added);

/// The cost of each gas at its price, and their total; the top gas at air's
/// price where it is air from the compressor.
FillCost fill_cost(FreeGas gas, Prices prices, bool compressor_air = false);

/// Delivers one step from its gas's bank, updating the bank; 0 or -1.
// The bank cylinders (bank[0] is number 1 as typed) are opened one at a
// time in rising order of reading, equal readings as typed, skipping any
// not above the cylinder's reading at its turn; each flows until the
// cylinder reads step.reading or the two pressures are equal.  Then, if
// the cylinder is still below step.reading, the booster draws from the
// fullest cylinder left, then the next, each down to booster.floor on its
// gauge at most, skipping any at or below it; what the bank cannot give is
// short.  With booster.none the cascade alone delivers, and the rest of
// the step is short.  Every reading written back to
// bank[] is the pressure of what that cylinder holds, so a later step (a
// top-gas bank used again) sees the earlier draw.  bank_count 0 means an
// unlimited source, and a step that adds nothing opens no bank: both leave
// *out empty.  Real gas: GERG-2008 at the conditions' temperature for the
// bank's gas and for the cylinder's mix as it changes; ideal gas:
// pressure times litres is conserved.  -1 for a bank or volume that is not
// finite and above 0 (a reading may be 0), more than MAX_BANKS cylinders,
// a real-gas reading beyond BANK_LIMIT_BAR, a floor that is not finite and
// at least 0, or a search without an answer; the bank may then be partly
// updated.
int supply_step(Conditions conditions, double litres, const PlanStep& step,
                BankCylinder* bank, int bank_count, StepSupply* out,
                Booster booster = {});

#endif  // VORN_BLEND_SUPPLY_H_
