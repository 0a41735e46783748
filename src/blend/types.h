#ifndef VORN_BLEND_TYPES_H_
#define VORN_BLEND_TYPES_H_

// The records and constants that the ideal-gas and the real-gas calculators
// share, apart from either, so that neither includes the other.

/// One gas mix: oxygen and helium as fractions of the whole, pressure in bar
/// (psi where the conditions say so).  Nitrogen is never stored; it is
/// always 1 - he - o2.
struct GasMix {
  double o2;
  double he;
  double pressure;
};

/// Nitrogen fraction of air; air is taken as 21/79 oxygen/nitrogen, no helium.
inline constexpr double AIR_N2 = 0.79;

/// An addition at or above this many bar counts as not negative, in any unit.
inline constexpr double DRAIN_TOLERANCE = -0.3;

/// Pounds per square inch in one bar.
inline constexpr double PSI_PER_BAR = 14.503773773;

/// The atmosphere in bar: what a gauge that reads 0 holds, absolutely.
inline constexpr double ATMOSPHERE_BAR = 1.01325;

/// The highest absolute pressure in bar that the real-gas model plans for:
/// the range of GERG-2008's stated uncertainty.
inline constexpr double REAL_GAS_LIMIT_BAR = 350;

/// The gauges' temperatures, in degrees Celsius, that real-gas plans accept.
inline constexpr double COLDEST_CELSIUS = -40;
inline constexpr double WARMEST_CELSIUS = 80;

/// Air as the gas added last, as the notation 21/0 reads; its pressure is
/// not used.  Its nitrogen, 1 - 0 - 0.21, is AIR_N2 to the last bit.
inline constexpr GasMix AIR = {0.21, 0, 0};

/// How the gases go in: each by partial pressure from its own supply, or
/// from the compressor with oxygen and helium added at its intake by a
/// mixing stick, or helium by partial pressure and then nitrox from the
/// stick.
enum Method { METHOD_PARTIAL, METHOD_STICK, METHOD_STICK_NITROX };

/// How a fill is worked out and shown; the same for every mix of one run.
struct Conditions {
  bool real;           // GERG-2008 instead of ideal gas
  double temperature;  // degrees Celsius at which the gauges are read
  bool psi;            // pressures typed and printed in psi, not bar
  // The gas added last; its pressure is not used.  Air unless named, so
  // that no record can leave it zero, which would be pure nitrogen.
  GasMix top = AIR;
  // The temperature of the gas while it is being filled, in degrees
  // Celsius, when the blender asks for the gauge's hot readings.
  bool hot = false;
  double fill_temperature = 20;
  // Oxygen is added first, then helium, then the top gas.  The amounts of
  // ideal gas are those of the usual order, helium first; real gas solves
  // the readings of each order on its own.
  bool o2_first = false;
  // How the gases go in, and for a mixing stick the most oxygen, as a
  // fraction, that the compressor may draw at its intake: an oil-lubricated
  // compressor is kept to 40 %.
  Method method = METHOD_PARTIAL;
  double stick_max = 0.40;
  // The last gas fills to the target's whole reading, whatever the whole
  // amounts before it add up to, and no reading passes it: a registered
  // cylinder is never filled above its working pressure.  Real gas and the
  // stick always end there; an ideal plan's rounded amounts need not.
  bool last_at_target = false;
};

/// Ideal gas, in bar, topped with air: the conditions when no option is
/// given.
inline constexpr Conditions IDEAL_BAR = {false, 20, false, AIR};

/// A fill plan as it is printed: where to start and the whole bar (psi) to
/// add.
struct BlendPlan {
  double start;  // after any bleed-down; never negative
  double he;     // helium to add
  double o2;     // oxygen to add
  double top;    // the gas added last, air unless another is chosen
  bool bled;     // start is a bleed-down, not the pressure as typed
};

/// True when the gas added last is air, 21/0.
bool is_air(GasMix top);

/// A top-off result: the mix after topping up, in whole percent.
struct TopoffMix {
  double o2_percent;
  double he_percent;
  double pressure;
  double o2;  // the same mix as unrounded fractions
  double he;
};

/// Rounds to the nearest whole number, halves away from zero, keeping the sign.
double round_bar(double x);

/// A fraction's whole tenths of a percent as the sheet and the JSON print
/// it: %.1f of the percentage, which rounds an exact half to even.
int printed_tenths(double fraction);

/// The starting mix of a cylinder said to be empty: nothing for ideal gas,
/// one atmosphere of air (0 on the gauge) for real gas.
GasMix empty_cylinder(Conditions conditions);

#endif  // VORN_BLEND_TYPES_H_
