#ifndef VORN_BLEND_BEST_H_
#define VORN_BLEND_BEST_H_

// The best mix for a dive to a depth: the most oxygen that the ppO2 limit
// allows, and the least helium that keeps the equivalent narcotic depth and
// the gas density within theirs; or, given a shop's standard gases, the one
// among them that keeps all three with the least helium.  Also the figures a
// blender writes on a label for any mix: its END and its density at a depth.
//
// Depths are metres of sea water at 1 bar per 10 m, or feet at 1 atm per
// 33 ft, with 1 bar (1 atm) at the surface, as the MOD on the fill sheet.
// Percentages are whole tenths of a percent, so that every limit but the
// density is decided in whole numbers, exactly.

/// The unit of a depth, and of every depth figure that goes with it.
enum DepthUnit { DEPTH_METRES, DEPTH_FEET };

/// The most standard gases that vorn best chooses among.
inline constexpr int MAX_STANDARD_GASES = 8;

/// The deepest dive vorn best considers, 1000 m or 3300 ft, about 100 bar:
/// there even helium is above the highest density limit, 10 g/L, at the
/// warmest temperature, so the bound changes no answer; it keeps the
/// arithmetic in range.
inline constexpr double DEEPEST_METRES = 1000;
inline constexpr double DEEPEST_FEET = 3300;

/// What decided a percentage of the best mix.
enum BestBy {
  BY_NONE,      // nothing: oxygen capped at 100 %, or no helium needed
  BY_PPO2,      // the ppO2 limit
  BY_END,       // the END limit
  BY_DENSITY,   // the density limit
  BY_STANDARD,  // chosen from the standard gases
};

/// The limits a gas can break at a depth, as bits.
enum Breaks : unsigned {
  BREAKS_NOTHING = 0,
  BREAKS_PPO2 = 1,     // its ppO2 at the depth is above the limit
  BREAKS_END = 2,      // its END at the depth is above the limit
  BREAKS_DENSITY = 4,  // its density at the depth is above the limit
  BREAKS_HYPOXIC = 8,  // a standard gas whose ppO2 at the depth is below 0.18
};

/// A gas as a shop keeps it, in whole tenths of a percent.
struct StandardGas {
  int o2_tenths;
  int he_tenths;
};

/// The limits of vorn best and its standard gases.
struct BestLimits {
  double ppo2;         // bar; atmospheres when the depth is in feet
  double end;          // in the depth's unit, when end_given
  double density;      // g/L
  double temperature;  // degrees Celsius of the gas breathed
  int standard_count;  // 0: the best mix in whole percent
  StandardGas standard[MAX_STANDARD_GASES];
  bool end_given;    // false: 30 m, or 100 ft when the depth is in feet
  bool o2_narcotic;  // the END limit counts oxygen as narcotic
};

/// The limits when no option is given.
inline constexpr BestLimits DEFAULT_LIMITS = {1.4, 30, 5.2,   20,
                                              0,   {}, false, true};

/// A gas's figures at the depth of a dive.
struct BestFigures {
  double ppo2;              // bar (atmospheres in feet)
  double end_narcotic;      // END with oxygen narcotic, in the depth's unit
  double end_not_narcotic;  // END with nitrogen alone narcotic
  double density;           // g/L, GERG-2008 at the limits' temperature
  unsigned breaks;          // Breaks
};

/// The answer of vorn best, or why there is none.
struct BestRecord {
  double depth;       // as typed
  DepthUnit unit;     // of the depth and of every depth below
  BestLimits limits;  // as used: the END resolved
  int o2_tenths;      // the mix
  int he_tenths;
  BestBy o2_by;
  BestBy he_by;
  int he_for_end_tenths;  // the helium the END limit alone asks for
  BestFigures figures;    // of the mix
  double mod_14;          // depth at ppO2 1.4, rounded down
  double mod_16;
  double minimum_depth;  // where ppO2 reaches 0.18, rounded up; NaN unless
                         // the mix is hypoxic
  int chosen;            // the standard gas chosen, or -1
  unsigned candidate_breaks[MAX_STANDARD_GASES];
  unsigned failed;  // no mix at all: the limit that none keeps (Breaks)
  bool no_state;    // GERG-2008 found no state for a density
};

/// The depth at which a mix with this oxygen fraction reaches a ppO2 of
/// pp_tenths tenths, rounded down, from the oxygen to a tenth of a percent;
/// NaN for a mix without oxygen.
double mod_of(double o2, int pp_tenths, DepthUnit unit);

/// The shallowest depth at which a mix with this oxygen fraction reaches a
/// ppO2 of 0.18, rounded up, from the oxygen to a tenth of a percent; NaN
/// for a mix that is not hypoxic or holds no oxygen.
double minimum_depth(double o2, DepthUnit unit);

/// A mix's END with oxygen narcotic at a depth, from the fractions to a
/// tenth of a percent.
double end_at(double depth, double he, DepthUnit unit);

/// A mix's density in g/L at a depth and a temperature in degrees Celsius,
/// from the fractions to a tenth of a percent, into *density; 0, or -1 when
/// GERG-2008 finds no state.
int density_at_depth(double depth, double o2, double he, DepthUnit unit,
                     double celsius, double* density);

/// Computes the best mix for a dive to depth (0 to the deepest) within the
/// limits, which are in range; 0, or -1 when no mix or standard gas keeps
/// them (record->failed, record->candidate_breaks say why) or GERG-2008
/// found no state (record->no_state).
int compute_best(double depth, DepthUnit unit, BestLimits limits,
                 BestRecord* record);

#endif  // VORN_BLEND_BEST_H_
