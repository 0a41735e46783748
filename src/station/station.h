#ifndef VORN_STATION_STATION_H_
#define VORN_STATION_STATION_H_

// The fill station: one SQLite file that holds the supply banks, the gas
// prices, a register of cylinders and an append-only log of fills.  This
// is the one unit that speaks SQL; it stores and returns plain records and
// text, and knows nothing of how they are shown.
//
// Every function that can fail returns 0, or -1 with a sentence in *why
// that says what went wrong and what the station is (its path).  A write
// happens between station_begin and station_commit, in one transaction:
// closing a station whose transaction was not committed rolls it back, so
// that a refusal half-way writes nothing.  Pressures are stored in the unit
// they were typed in and returned in the unit asked for.

#include "blend/fill.h"
#include "blend/supply.h"

/// The most characters (not bytes) of a serial, a name or an owner.
inline constexpr int STATION_TEXT_CHARACTERS = 64;

/// Room for such a text in UTF-8 and its terminating zero.
inline constexpr int STATION_TEXT_BYTES = 4 * STATION_TEXT_CHARACTERS + 1;

/// Room for a date, YYYY-MM-DD, and for a UTC time, YYYY-MM-DDTHH:MM:SSZ.
inline constexpr int STATION_DATE_BYTES = 11;
inline constexpr int STATION_TIME_BYTES = 21;

/// The schema this vorn writes; a file with a higher one is refused.
inline constexpr int STATION_SCHEMA = 2;

/// The application_id that marks an SQLite file as a vorn station: "vorn".
inline constexpr int STATION_APPLICATION_ID = 0x766f726e;

/// A sentence saying why a station call failed; damaged is true when what
/// failed is the station itself (its file malformed, a row that vorn cannot
/// have written), which `vorn check` tells in full.
struct StationWhy {
  char text[640];
  bool damaged;
};

/// An open station (or one that does not exist yet, which reads as empty).
struct Station;

/// Whether a command only reads the station or also writes it; a command
/// that only updates what a station holds (a fill logged for a registered
/// cylinder, an analysis of a logged fill) does not make one.
enum StationAccess { STATION_READ, STATION_WRITE, STATION_UPDATE };

/// True when text is UTF-8 of 1 to 64 characters without control characters.
bool station_text_ok(const char* text);

/// Opens the station at path for access; 0, or -1 with why.
// Reading or updating a station that does not exist yet succeeds and finds
// it empty; writing creates it, and its folder, first.  A file that is not a
// vorn station, or is one of a newer schema, is refused without a byte of it
// changed.  A station that the user may not write is read as it is (as an
// immutable file when no journal lies beside it; one of an older schema
// through a copy in memory brought up to date) and refused for writing.
int station_open(const char* path, StationAccess access, Station** station,
                 StationWhy* why);

/// Closes the station, rolling back a transaction that was not committed.
void station_close(Station* station);

/// Starts the one transaction of a command; a writer waits for others.
int station_begin(Station* station, StationWhy* why);

/// Commits the transaction: on 0, what it wrote is on the disk.
int station_commit(Station* station, StationWhy* why);

/// The supply banks, readings in the unit asked for.
struct StationBanks {
  int count[STEP_GASES];
  BankCylinder bank[STEP_GASES][MAX_BANKS];
  GasMix top_gas;  // the gas of the top bank; air unless set otherwise
};

/// Reads the banks into *banks, readings in psi or bar.
int station_banks(Station* station, bool psi, StationBanks* banks,
                  StationWhy* why);

/// Replaces one bank (count 0 removes it); a top bank also sets its gas.
int station_set_bank(Station* station, StepGas gas, const BankCylinder* bank,
                     int count, bool psi, GasMix top_gas, StationWhy* why);

/// Reads the prices, per cubic foot with psi, else per litre; *has false
/// when none were set.
int station_prices(Station* station, bool psi, bool* has, Prices* prices,
                   StationWhy* why);

/// Sets the prices, typed per cubic foot with psi, else per litre.
int station_set_prices(Station* station, Prices prices, bool psi,
                       StationWhy* why);

/// A cylinder of the register, its working pressure in the unit asked for.
struct StationCylinder {
  char serial[STATION_TEXT_BYTES];
  double litres;
  bool has_working;
  double working;
  char test_due[STATION_DATE_BYTES];     // "" when not set
  char inspect_due[STATION_DATE_BYTES];  // "" when not set
  char owner[STATION_TEXT_BYTES];        // "" when not set
};

/// Reads one cylinder; 0, 1 when the serial is not registered, or -1.
// The serial matches without regard to the case of A to Z (the register
// keeps one of each); cylinder->serial is as registered.
int station_cylinder(Station* station, const char* serial, bool psi,
                     StationCylinder* cylinder, StationWhy* why);

/// The fields of a cylinder to change; nullptr and false leave one as it is.
struct CylinderChange {
  bool has_litres;
  double litres;
  bool has_working;
  double working;  // in psi or bar, as typed
  bool psi;
  const char* test_due;
  const char* inspect_due;
  const char* owner;
};

/// Registers serial or changes the fields given; 0, 1 when a new serial
/// comes without its volume, or -1.  A serial registered in another case
/// is that cylinder, and keeps the case it was registered in.
int station_put_cylinder(Station* station, const char* serial,
                         const CylinderChange& change, StationWhy* why);

/// Calls each for every cylinder, in the order of their serials.
int station_each_cylinder(Station* station, bool psi,
                          void (*each)(const StationCylinder&, void*),
                          void* context, StationWhy* why);

/// A fill to log: the record as text and the facts the log lists.
struct FillEntry {
  const char* date;      // YYYY-MM-DD, the day of the fill
  const char* time;      // YYYY-MM-DDTHH:MM:SSZ, when it is logged
  const char* cylinder;  // a registered serial
  const char* blender;
  const char* model;   // "ideal" or "gerg-2008"
  const char* unit;    // "bar" or "psi"
  const char* target;  // O2/He@pressure, or "" for a top-off
  const char* start;   // O2/He@pressure
  double result_o2;    // percent, to a tenth, as the sheet shows it
  double result_he;
  double pressure;  // the last reading
  bool has_mod;
  double mod_14;
  double mod_16;
  bool has_gas;  // the free gas of each gas, with the cylinder's volume
  double helium_l;
  double oxygen_l;
  double top_l;
  bool has_cost;  // the fill's cost, with prices
  double cost;
  const char* record;  // the fill's JSON object
  const char* sheet;   // the fill's sheet as -v prints it, without its number
};

/// Appends a fill to the log, with the cylinder's owner as it is now; its
/// number in *id.
int station_log_fill(Station* station, const FillEntry& entry, long long* id,
                     StationWhy* why);

/// One entry of the log as listed; the texts live until the next row.
// Its flags stand together at the end, where they pack.
struct LogRow {
  long long id;
  const char* date;
  const char* time;
  const char* cylinder;
  const char* owner;  // nullptr when the cylinder had none
  const char* blender;
  const char* model;
  const char* unit;
  const char* target;
  const char* start;
  double result_o2;
  double result_he;
  double pressure;
  double mod_14;  // with has_mod
  double mod_16;
  const char* record;  // only when asked for, else nullptr
  const char* sheet;   // with the record; nullptr when it was not kept
  double analysed_o2;  // the latest analysis, when analysed
  double analysed_he;
  const char* analysed_by;  // nullptr when not said
  const char* analysed_time;
  double helium_l;  // the free gas of each gas, in litres, with has_gas
  double oxygen_l;
  double top_l;
  double cost;           // with has_cost
  const char* void_by;   // nullptr unless voided
  const char* void_why;  // nullptr unless voided
  const char* void_time;
  bool has_mod;
  bool analysed;
  bool has_gas;
  bool has_cost;
  bool voided;  // the fill was voided, by whom, why and when
};

/// Which fills to list: from a date on, up to a date, of one cylinder, of
/// one owner, or the one fill id, with the records or without them.
struct LogQuery {
  const char* since;     // nullptr for all
  const char* cylinder;  // nullptr for all
  bool with_record;
  const char* until;  // nullptr for all
  const char* owner;  // nullptr for all; the owner as the fill was logged
  long long id;       // 0 for all
};

/// Calls each for every fill that query asks for, oldest first (by date,
/// then in the order logged).  Each row is checked before it is handed
/// over: at the first that vorn cannot have written, the listing stops and
/// -1 comes with why saying which fill is damaged.
int station_each_fill(Station* station, LogQuery query,
                      void (*each)(const LogRow&, void*), void* context,
                      StationWhy* why);

/// The SQL that lists the fills query asks for, to look at its plan.
const char* station_log_query(LogQuery query);

/// Reads the result a fill planned, in percent; 0, 1 when there is no fill
/// id, or -1.
int station_fill_result(Station* station, long long id, double* o2, double* he,
                        StationWhy* why);

/// The mix a cylinder was last filled with: the latest analysis of its last
/// fill that is not void, else that fill's result, in percent; *fill its
/// number.  0, 1 when the log holds no such fill, or -1.
int station_last_mix(Station* station, const char* cylinder, long long* fill,
                     double* o2, double* he, StationWhy* why);

/// Adds an analysis of fill id (by may be nullptr), read at time.
int station_add_analysis(Station* station, long long id, double o2, double he,
                         const char* by, const char* time, StationWhy* why);

/// Marks fill id void, by name for reason at time; 0, 1 when there is no
/// fill id, 2 when it was voided already, or -1.
int station_void_fill(Station* station, long long id, const char* name,
                      const char* reason, const char* time, StationWhy* why);

/// False for a station that does not exist yet (it reads as empty).
bool station_exists(const Station* station);

/// One thing found damaged: where (as "fill 7", "the helium bank", "the
/// file") and what is wrong there, a sentence without its subject.
struct StationProblem {
  const char* where;
  const char* what;
};

/// The most problems station_check reports one by one; it counts the rest.
inline constexpr int STATION_CHECK_PROBLEMS = 200;

/// Reads the whole station as the commands read it: SQLite's integrity
/// check, the tables and indexes against those this vorn makes, then every
/// row of every table, each value checked as a command checks it.  Calls
/// each for every problem found (the first STATION_CHECK_PROBLEMS of them)
/// and counts them all in *count; 0 when it could look, else -1 with why.
int station_check(Station* station, void (*each)(const StationProblem&, void*),
                  void* context, long long* count, StationWhy* why);

#endif  // VORN_STATION_STATION_H_
