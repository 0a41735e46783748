#ifndef VORN_FRONTEND_OPTIONS_H_
#define VORN_FRONTEND_OPTIONS_H_

#include "blend/blend.h"
#include "blend/fill.h"
#include "report/report.h"

/// Each option, counted once however it is spelt.
enum OptionSlot {
  SLOT_REAL,
  SLOT_PSI,
  SLOT_TEMP,
  SLOT_FILL_TEMP,
  SLOT_TOP,
  SLOT_VERBOSE,
  SLOT_JSON,
  SLOT_PPO2,  // the limits of vorn best
  SLOT_END,
  SLOT_O2_NARCOTIC,
  SLOT_DENSITY,
  SLOT_STANDARD,
  SLOT_STICK,  // --stick and --stick=nitrox
  SLOT_STICK_MAX,
  SLOT_O2_FIRST,
  SLOT_VOLUME,  // the quantities, from here to the station's options
  SLOT_PRICE,
  SLOT_HE_BANK,  // the banks in the order of the steps
  SLOT_O2_BANK,
  SLOT_TOP_BANK,
  SLOT_BOOSTER_FLOOR,  // the booster as the station has it, with the banks
  SLOT_NO_BOOSTER,
  SLOT_STATION,  // the station's options, from here to the end
  SLOT_CYLINDER,
  SLOT_LOG,
  SLOT_BLENDER,
  SLOT_DATE,
  SLOT_WORKING,
  SLOT_TEST_DUE,
  SLOT_INSPECT_DUE,
  SLOT_OWNER,
  SLOT_BY,
  SLOT_SINCE,
  SLOT_CSV,
  SLOT_UNTIL,
  SLOT_DUE,
  SLOT_WHY,
  SLOTS
};

/// The days ahead that `vorn --due cylinder` looks, and the most it takes.
inline constexpr int DUE_DAYS = 30;
inline constexpr int MOST_DUE_DAYS = 3660;

/// What the station's options say; texts point into the command line.
struct StationOptions {
  const char* path;  // --station=PATH, or nullptr
  const char* cylinder;
  const char* blender;
  const char* date;  // each date a day of the calendar, YYYY-MM-DD
  bool has_working;
  double working;  // in the unit in force
  const char* test_due;
  const char* inspect_due;
  const char* owner;
  const char* by;
  const char* since;
  const char* until;
  int due_days;  // with --due: the days ahead to list, DUE_DAYS unless typed
  const char* why;
};

/// Everything the options before the operands say.
struct Options {
  Conditions conditions;
  Quantities quantities;
  Format format;
  // The limits of vorn best, and where --end and --standard were typed (0
  // when they were not), for the refusals that need the depth to decide.
  BestLimits best = DEFAULT_LIMITS;
  int end_word = 0;
  bool end_has_unit = false;  // --end typed with m or ft, in end_unit
  DepthUnit end_unit = DEPTH_METRES;
  int standard_word = 0;
  StationOptions station = {};
  int at[SLOTS] = {};  // the word of each option given, 0 for one not given
};

/// Reads the options that stand before the operands into *options and
/// returns the index of the first word after them, or -1 with the reason in
/// *refusal; options->format is set in either case.
int read_options(int argc, const char* const* argv, Options* options,
                 Refusal* refusal);

/// Reads a temperature typed as a number with an optional trailing C, or F
/// for Fahrenheit, either case, into degrees Celsius; REASON_NONE, or why not.
Reason read_temperature(const char* text, double* celsius);

/// Reads a top gas typed as O2/He percentages, nothing after the helium;
/// REASON_NONE, or why not (it must leave some nitrogen).
Reason read_top_gas(const char* text, GasMix* top);

/// Reads a depth typed as a number with an optional trailing m or ft, in any
/// case, blanks allowed around it; REASON_NONE, or why not.  *has_unit says
/// whether a unit was typed.
Reason read_depth(const char* text, double* depth, bool* has_unit,
                  DepthUnit* unit);

/// Reads standard gases typed as O2/He percentages in whole tenths, one to
/// MAX_STANDARD_GASES separated by commas, into limits; REASON_NONE, or why
/// not.
Reason read_standard_gases(const char* text, BestLimits* limits);

/// True when word is one of the options that may stand before the operands.
bool is_option_word(const char* word);

/// The option that word most likely meant (--cylinder for --cylindre or
/// --cylindre=A1), or nullptr when none is near.
const char* nearest_option(const char* word);

/// The name of the option that takes no value which word gives one
/// (--log for --log=yes), or nullptr.
const char* flag_given_value(const char* word);

/// True when a bank holds a cylinder above what a supply bank holds in bar,
/// 450 bar: a reading typed in psi.
bool bank_above_bar(const BankCylinder* bank, int count);

/// True when word is one of the station's command words: bank, price,
/// cylinder, analysed, log or void.
bool is_station_command(const char* word);

/// True when any of the station's options was given.
bool uses_station(const Options& options);

/// The gas whose bank holds a cylinder beyond what the model follows, or -1.
int bank_beyond_model(Conditions c, const Quantities& q);

/// True when text is a day of the calendar written YYYY-MM-DD.
bool is_date(const char* text);

#endif  // VORN_FRONTEND_OPTIONS_H_
