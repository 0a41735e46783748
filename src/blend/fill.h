#ifndef VORN_BLEND_FILL_H_
#define VORN_BLEND_FILL_H_

// One record of a whole fill: what was asked, the plan or top-off that
// answers it step by step with the mix after each step, or the refusal and
// its reason.  The calculators fill it; the renderers print it as the
// compact lines, as the fill sheet or as JSON, and add nothing of their own.

#include "blend/best.h"
#include "blend/blend.h"
#include "blend/nearest.h"
#include "blend/stick.h"
#include "blend/supply.h"

/// What a run produced.
enum FillKind { FILL_PLAN, FILL_TOPOFF, FILL_ERROR, FILL_BEST };

/// The class of a refusal, as a program reading the JSON sees it.
enum ErrorCode {
  ERROR_SYNTAX,       // a word that is not a mix or a number
  ERROR_RANGE,        // a number outside what can be filled
  ERROR_UNREACHABLE,  // sound inputs, but no plan reaches the target
  ERROR_MODEL,        // beyond the equation of state, or no answer from it
  ERROR_OPTION,       // an unknown, malformed, repeated or lonely option
  ERROR_SUPPLY,       // the banks cannot make the fill without a booster
};

/// Why a run was refused; each names one check, in the words of the sheet.
enum Reason {
  REASON_NONE,
  REASON_NOT_A_MIX,            // word: not O2/He@pressure
  REASON_NOT_A_NUMBER,         // word: not a number
  REASON_OTHER_UNIT,           // word: a pressure typed in the other unit
  REASON_NEGATIVE,             // word: a number below zero
  REASON_NOT_FINITE,           // word: a number beyond any pressure
  REASON_OVER_100,             // word: oxygen and helium above 100 %
  REASON_TARGET_BELOW_1,       // word: a target or top-off pressure below 1
  REASON_START_ABOVE_TARGET,   // word: the start holds more than the target
  REASON_NO_OPERAND,           // options with no mix after them
  REASON_THREE_OPERANDS,       // three words, but not -t
  REASON_UNKNOWN_OPTION,       // word
  REASON_LATE_OPTION,          // word: an option after the operands
  REASON_MALFORMED_OPTION,     // word
  REASON_REPEATED_OPTION,      // word
  REASON_TEMPERATURE_RANGE,    // word: a temperature outside -40 to 80 C
  REASON_TOP_GAS_RANGE,        // word: a top gas with no nitrogen
  REASON_NEEDS_REAL,           // word: --temp or --fill-temp without -r
  REASON_NEEDS_VOLUME,         // word: --price or a bank without --volume
  REASON_TWO_FORMATS,          // -v and --json together
  REASON_CSV_AND_FORMAT,       // --csv with -v or --json
  REASON_BEYOND_MODEL,         // a pressure above the model's 350 bar
  REASON_ROUNDS_BEYOND_MODEL,  // a last reading, rounded, above 350 bar
  REASON_NO_ANSWER,            // the equation of state found no state
  REASON_UNREACHABLE,          // see Obstacle
  REASON_TRAILING_TEXT,        // word: text after a number that is no unit
  REASON_DECIMAL_COMMA,        // word: a decimal typed with a comma
  REASON_QUANTITY_TOO_LARGE,   // free gas, cost or banks beyond any double
  REASON_BANK_BEYOND_MODEL,    // word: a real-gas bank above 700 bar
  REASON_STICK_OVER_MAX,       // the stick's intake above its oxygen limit
  REASON_STICK_MAX_RANGE,      // word: a stick limit outside 21 to 100 %
  REASON_NEEDS_STICK,          // word: --stick-max without --stick
  REASON_NOT_WITH_STICK,       // word: -t, a top gas or a bank with --stick
  REASON_NO_DEPTH,             // best without one depth after it
  REASON_NOT_A_DEPTH,          // word: not 60, 60m or 200ft
  REASON_NO_MIX_AT_DEPTH,      // word: no mix keeps a limit (best.failed)
  REASON_PPO2_RANGE,           // word: a ppO2 limit outside 0.16 to 2.0
  REASON_END_RANGE,            // word: an END limit outside 0 to the depth
  REASON_DENSITY_RANGE,        // word: a density limit outside 1 to 10 g/L
  REASON_END_UNIT,             // word: an END limit in the other depth unit
  REASON_NO_STANDARD_GAS,      // word: every standard gas breaks a limit
  REASON_ONLY_FOR_BEST,        // word: a limit of best given to a fill
  REASON_NOT_FOR_BEST,         // word: a fill's option given to best
  REASON_NO_BOOSTER,           // see Shortfall
  REASON_NEEDS_BANK,           // word: a booster option without a bank
  REASON_BOOSTER_CONFLICT,     // word: --booster-floor with --no-booster
  REASON_ORDER_WITH_TOPOFF,    // word: --o2-first with -t
  REASON_TOO_MANY_OPERANDS,    // word: the first word beyond what a form takes
  REASON_VERSION_ALONE,        // word: --version with other words
  REASON_FLAG_WITH_VALUE,      // word: an option without a value given one
  REASON_VALUE_AFTER_SPACE,    // word: --station or --stick, its value apart
  REASON_MISSING_VALUE,        // word: an option whose next word is another
  REASON_WORKING_PSI,          // word: a working pressure above 350 bar
  REASON_BANK_PSI,             // word: a bank cylinder above 450 bar
};

/// A refusal: its class, the check that failed and the word at fault (an
/// index into the command line, or 0 when no one word is).
struct Refusal {
  ErrorCode code;
  Reason reason;
  int word;
  const char* hint = nullptr;  // what was likely meant, for those that say
};

/// The addition of one gas, as printed and as followed.
struct FillStep {
  double add;          // whole units, as the compact line prints it
  double reading;      // the gauge after it, as the compact line prints it
  double hot_reading;  // the gauge while at the fill temperature, or NaN
  bool has_mix;        // false while an ideal cylinder holds nothing
  double o2;           // fraction of the mix after this step
  double he;
};

/// The three additions, in the order they are made.
enum StepGas { STEP_HELIUM, STEP_OXYGEN, STEP_TOP, STEP_GASES };

/// The k-th addition made (k from 0): helium, oxygen and the top gas, or
/// with o2_first oxygen, helium and the top gas.
inline StepGas step_in_order(Conditions conditions, int k) {
  if (conditions.o2_first && k < STEP_TOP)
    return k == 0 ? STEP_OXYGEN : STEP_HELIUM;
  return static_cast<StepGas>(k);
}

/// What a fill takes, as the blender asks for it: the cylinder's water
/// volume, the gases' prices, and the supply bank of each gas.
struct Quantities {
  bool has_volume;
  double litres;  // water volume of the cylinder being filled
  bool has_prices;
  Prices prices;
  int bank_count[STEP_GASES];  // 0: an unlimited source
  BankCylinder bank[STEP_GASES][MAX_BANKS];
  Booster booster;  // what draws a bank below the cylinder's reading
};

/// True when some gas comes from a bank rather than an unlimited source.
inline bool has_banks(const Quantities& q) {
  for (int i = 0; i < STEP_GASES; ++i)
    if (q.bank_count[i] > 0) return true;
  return false;
}

/// A safety note on a plan or top-off; the sheet and JSON name it.
enum WarningCode {
  WARNING_HYPOXIC,         // below 18 % oxygen: not to be breathed shallow
  WARNING_OXYGEN_SERVICE,  // pure oxygen, or a gas above 40 %, goes in
  WARNING_REAL_END,        // an ideal plan's real end a point off target
  WARNING_PRESSURE,        // above 300 bar: the numbers may be psi
  WARNING_SHORT,           // the banks fall short of what the fill takes
  WARNING_CYLINDER_DUE,    // the station's cylinder is due for its test
};

/// The most safety notes one record holds: one of each code.
inline constexpr int MAX_WARNINGS = 6;

/// One safety note, with the numbers its message gives.
// hypoxic: o2 the mix's oxygen in whole tenths of a percent (as a
// fraction), value the depth where its ppO2 reaches 0.18 (NaN: no oxygen);
// oxygen-service: value the oxygen added pure (0: none), o2 and he the top
// gas when it is above 40 % oxygen and goes in (o2 0: it does not);
// real-end: o2 and he the real end; pressure: value the pressure, in bar;
// short: value the free gas short in all steps (each is in the record's
// supply); cylinder-due: o2 the day the test was due and he the day the
// inspection was, each as the number YYYYMMDD (0: not due).
struct FillWarning {
  WarningCode code;
  double o2;
  double he;
  double value;
};

/// A fill that the banks cannot make without a booster: the first step, in
/// the order filled, that they leave short, and what they can make.
struct Shortfall {
  bool topoff;  // a top-off's one step, not a plan's
  StepGas step;
  double reached;     // the reading the cascade brings the cylinder to
  bool has_pressure;  // a lower whole pressure that the banks do fill
  double pressure;    // the highest such target (or top-off) pressure
  bool o2_first;      // oxygen first fills the whole target from them
};

/// A whole run's result.
struct FillRecord {
  FillKind kind;
  Refusal refusal;  // when kind is FILL_ERROR
  Conditions conditions;
  // Plan: the target and the start as typed (an omitted start as the model
  // takes it); top-off: the start, and target.pressure is the top-off
  // pressure.
  GasMix target;
  GasMix start;

  // Plan.
  BlendPlan plan;        // what the compact lines print
  double start_reading;  // the gauge to start from, as printed
  double vent;           // typed pressure less start_reading; 0 unbled
  FillStep step[STEP_GASES];
  GasMix result;       // the mix the plan ends as in its model
  GasMix real_result;  // an ideal plan followed in GERG-2008 at 20 C
  double mod_14;       // depth at ppO2 1.4, metres (feet with psi)
  double mod_16;       // depth at ppO2 1.6
  // The result at mod_14, or NaN without oxygen: its END with oxygen
  // narcotic, in the MOD's unit, and its density in g/L at 20 C.  A
  // top-off's result has them too, and its MODs.
  double end_14;
  double density_14;

  // Top-off: the mix after it, in whole percent as printed, and unrounded;
  // its one addition, with the hot reading, is step[STEP_TOP].
  TopoffMix topoff;
  GasMix topoff_result;

  // What the fill takes, with --volume: the free gas and cost of each
  // addition (a top-off's in STEP_TOP), how the banks deliver it, and in
  // quantities the banks as they are left.
  Quantities quantities;
  FreeGas gas;
  FillCost cost;
  StepSupply supply[STEP_GASES];

  // An unreachable target: what stands in the way, and the nearest mix
  // that plans, in whole tenths.
  Diagnosis diagnosis;
  GasMix nearest;

  // Best: the mix for a dive, or why there is none.
  BestRecord best;
  // The fill's number in the station's log, once logged; 0 when not.
  long long log_id;
  // Logged on a day before today: the banks were left as they are.
  bool past_fill;
  // Banks without a booster that cannot make the fill, when refused so.
  Shortfall shortfall;

  bool start_given;          // false when the cylinder was said to be empty
  bool has_real_result;      // real_result: an ideal plan within 350 bar
  bool fill_last_to_target;  // the amounts add up to another reading
  bool has_nearest;
  // A start above the pressure to fill to (REASON_START_ABOVE_TARGET) that
  // plans once bled to that pressure: the offer of a bleed.
  bool has_bleed;

  // The safety notes of a plan (with its steps) or a top-off, in the order
  // of their codes.
  int warning_count;
  FillWarning warning[MAX_WARNINGS];

  // A stick fill (conditions.method a stick): its start, the intake and
  // the analyser's setpoints; the steps are the nitrox stick's helium in
  // step[STEP_HELIUM] and the compressor's in step[STEP_TOP], with the
  // intake's helium, oxygen and air in the free gas.  Refused for the
  // stick's limit, the intake it would need.
  StickPlan stick;
};

/// True when the record carries the safety note `code`.
inline bool has_warning(const FillRecord& r, WarningCode code) {
  for (int i = 0; i < r.warning_count; ++i)
    if (r.warning[i].code == code) return true;
  return false;
}

/// True when a fill by the conditions' method makes the step of gas i: every
/// step by partial pressures; a stick, the compressor's, and the nitrox
/// stick the helium before it.
inline bool step_is_made(Conditions c, int i) {
  return c.method == METHOD_PARTIAL || i == STEP_TOP ||
         (i == STEP_HELIUM && c.method == METHOD_STICK_NITROX);
}

/// How much of a plan its record holds.
// The compact lines print the amounts and readings alone; the sheet and
// JSON also show the mix after each step, the real-gas result of an ideal
// plan, the depths and the quantities.  Following a plan step by step in
// the equation of state costs as much as a whole run of /bin/true, so it
// is done only where the steps are shown.
enum Detail { DETAIL_AMOUNTS, DETAIL_STEPS };

/// Computes the record of a fill plan from start to target (start_given in
/// *record says whether a start was typed); 0, or -1 with the refusal in it.
int compute_fill_plan(GasMix target, GasMix start, Conditions conditions,
                      Quantities quantities, Detail detail, FillRecord* record);

/// Computes the record of topping start up to topoff_pressure (with
/// DETAIL_STEPS also the result's label: MODs, END and density); 0, or -1
/// with the refusal in it.
int compute_fill_topoff(GasMix start, double topoff_pressure,
                        Conditions conditions, Quantities quantities,
                        FillRecord* record, Detail detail = DETAIL_STEPS);

/// True when start, bled to target's pressure (a top-off's with topoff),
/// plans under the conditions: the offer to a start above the pressure
/// to fill to, for a start that a cylinder can hold.
bool bleed_plans(GasMix target, GasMix start, bool topoff,
                 Conditions conditions, Quantities quantities);

/// Computes the record of vorn best for a dive to depth; 0, or -1 with the
/// refusal in it.  A depth beyond the deepest is refused as one at which no
/// mix keeps the density limit.
int compute_fill_best(double depth, DepthUnit unit, BestLimits limits,
                      Conditions conditions, FillRecord* record);

#endif  // VORN_BLEND_FILL_H_
