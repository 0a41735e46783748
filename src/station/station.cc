#include "station/station.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "station/json_check.h"

// The statements a command has prepared, kept until the station closes:
// parsing SQL is most of what SQLite does for a command, and a logged fill
// writes two banks with the same two statements.
struct PreparedStatement {
  const char* sql;  // a string literal
  sqlite3_stmt* stmt;
};

inline constexpr int STATEMENTS_KEPT = 24;

struct Station {
  sqlite3* db;  // nullptr: a station that does not exist yet, read as empty
  const char* path;
  bool writer;  // opened to write: its transaction takes the write lock
  bool in_transaction;
  int kept;
  PreparedStatement statement[STATEMENTS_KEPT];
  int lock = -1;  // a reader's own lock on a file read as immutable
};

namespace {

// A lock held by another command is waited for this long: twice what a
// command may hold it, so that a station shared by two blenders and a
// script never refuses for a lock that is let go.
constexpr int BUSY_MILLISECONDS = 10000;

// The first 16 bytes of every SQLite file, and where its header keeps the
// schema number (user_version) and the application's mark, big-endian.
constexpr char SQLITE_MAGIC[] = "SQLite format 3";
constexpr int HEADER_BYTES = 100;
constexpr int USER_VERSION_AT = 60;
constexpr int APPLICATION_ID_AT = 68;

// The schema of each version, applied in order from the file's version to
// STATION_SCHEMA in one transaction.  Version 1 is the first: a new station
// is made by applying them all to an empty file.  A bank is one row, its
// cylinders written as a bank list is typed (litres@reading, each number
// to the digits that read back exactly), the top bank's with its gas: a
// logged fill then updates a bank with one statement, where a row for each
// cylinder took a third of the fill's cost.  The fill log, its analyses and
// its voids refuse every UPDATE and DELETE, so that no command, and no slip
// in one, can rewrite what a blender signed for: a fill found wrong is
// voided by a row of its own, and stays in the log.  The record, a fill's
// JSON, is the last column, so that listing the log without it never reads
// its pages.
//
// Version 2 finds serials whatever their case (k1 is K1; two that the
// first version registered in two cases stay two, each found as it is
// written), keeps the
// free gas and cost of each fill beside its record for the bill (taken from
// the records of the fills logged before) and its sheet after the record, so
// that `vorn log N` reprints what the blender read (a fill logged before has
// none), adds the voids and the price of
// air from the compressor, and indexes the log by date and by cylinder, so
// that a listing reads its rows in order instead of sorting them, and a
// listing of one day or one cylinder reads only those.  Tables are rebuilt
// as SQLite advises, by copying into a new one; the triggers of the old
// fills go with it and are made again.
#define FREE_GAS_LITRES(gas)                                             \
  "CASE WHEN json_valid(record) AND json_type(record, '$.gas." gas       \
  "')"                                                                   \
  " IN ('integer', 'real') THEN json_extract(record, '$.gas." gas        \
  "') *"                                                                 \
  " CASE json_extract(record, '$.gas.unit') WHEN 'cf' THEN 28.316846592" \
  " ELSE 1 END END"
#define KEPT(table, on)                                             \
  "CREATE TRIGGER " table "_kept_on_" on " BEFORE " on " ON " table \
  " BEGIN SELECT RAISE(ABORT, 'the fill log is append-only'); END;"
constexpr const char* MIGRATIONS[STATION_SCHEMA] = {
    "CREATE TABLE banks ("
    " gas INTEGER PRIMARY KEY CHECK (gas IN (0, 1, 2)),"
    " cylinders TEXT NOT NULL,"
    " unit TEXT NOT NULL CHECK (unit IN ('bar', 'psi')),"
    " o2 REAL, he REAL);"
    "CREATE TABLE prices ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " o2 REAL NOT NULL, he REAL NOT NULL, top REAL NOT NULL,"
    " unit TEXT NOT NULL CHECK (unit IN ('bar', 'psi')));"
    "CREATE TABLE cylinders ("
    " serial TEXT PRIMARY KEY,"
    " litres REAL NOT NULL,"
    " working REAL, working_unit TEXT CHECK (working_unit IN ('bar', 'psi')),"
    " test_due TEXT, inspect_due TEXT, owner TEXT);"
    "CREATE TABLE fills ("
    " id INTEGER PRIMARY KEY,"
    " date TEXT NOT NULL, time TEXT NOT NULL,"
    " cylinder TEXT NOT NULL, owner TEXT, blender TEXT NOT NULL,"
    " model TEXT NOT NULL, unit TEXT NOT NULL, target TEXT NOT NULL,"
    " start TEXT NOT NULL, result_o2 REAL NOT NULL, result_he REAL NOT NULL,"
    " pressure REAL NOT NULL, mod_14 REAL, mod_16 REAL,"
    " record TEXT NOT NULL);"
    "CREATE TABLE analyses ("
    " id INTEGER PRIMARY KEY,"
    " fill INTEGER NOT NULL REFERENCES fills (id),"
    " o2 REAL NOT NULL, he REAL NOT NULL, analyst TEXT, time TEXT NOT NULL);"
    "CREATE INDEX analyses_by_fill ON analyses (fill, id);"  //
    KEPT("fills", "update") KEPT("fills", "delete")
        KEPT("analyses", "update") KEPT("analyses", "delete"),

    "CREATE INDEX cylinders_by_serial ON cylinders (serial COLLATE NOCASE);"
    "CREATE TABLE fills_v2 ("
    " id INTEGER PRIMARY KEY,"
    " date TEXT NOT NULL, time TEXT NOT NULL,"
    " cylinder TEXT NOT NULL, owner TEXT, blender TEXT NOT NULL,"
    " model TEXT NOT NULL, unit TEXT NOT NULL, target TEXT NOT NULL,"
    " start TEXT NOT NULL, result_o2 REAL NOT NULL, result_he REAL NOT NULL,"
    " pressure REAL NOT NULL, mod_14 REAL, mod_16 REAL,"
    " helium_l REAL, oxygen_l REAL, top_l REAL, cost REAL,"
    " record TEXT NOT NULL, sheet TEXT);"
    "INSERT INTO fills_v2 SELECT id, date, time, cylinder, owner, blender,"
    " model, unit, target, start, result_o2, result_he, pressure, mod_14,"
    " mod_16, " FREE_GAS_LITRES("helium") ", " FREE_GAS_LITRES(
        "oxygen") ", " FREE_GAS_LITRES("top") ","
    " CASE WHEN json_valid(record) AND json_type(record, '$.cost.total')"
    " IN ('integer', 'real') THEN json_extract(record, '$.cost.total') END,"
    " record, NULL FROM fills;"
    "DROP TABLE fills;"
    "ALTER TABLE fills_v2 RENAME TO fills;"
    "CREATE INDEX fills_by_date ON fills (date);"
    "CREATE INDEX fills_by_cylinder ON fills (cylinder, date);"  //
    KEPT("fills", "update") KEPT("fills", "delete")
    "CREATE TABLE voids ("
    " id INTEGER PRIMARY KEY,"
    " fill INTEGER NOT NULL UNIQUE REFERENCES fills (id),"
    " name TEXT NOT NULL, reason TEXT NOT NULL, time TEXT NOT NULL);"  //
    KEPT("voids", "update") KEPT("voids", "delete")
    "ALTER TABLE prices ADD COLUMN air REAL;",
};
#undef KEPT
#undef FREE_GAS_LITRES

template <typename... Values>
void say(StationWhy* why, const char* format, Values... values) {
  std::snprintf(why->text, sizeof why->text, format, values...);
  why->damaged = false;
}

void say(StationWhy* why, const char* text) {
  std::snprintf(why->text, sizeof why->text, "%s", text);
  why->damaged = false;
}

// The station's path as a sentence names it: printable ASCII, anything
// else as '?', so that the reason stays valid UTF-8 in JSON.
void quote_path(const char* path, char (&quoted)[256]) {
  std::size_t n = 0;
  for (; path[n] != '\0' && n + 1 < sizeof quoted; ++n) {
    unsigned char c = static_cast<unsigned char>(path[n]);
    quoted[n] = c >= 0x20 && c < 0x7f ? path[n] : '?';
  }
  quoted[n] = '\0';
}

// What the system said of a file that could not be written or read, in
// words a blender can act on; nullptr for what SQLite's own message says
// as well.
const char* system_failure(int code, int system) {
  if (system == ENOSPC || (code & 0xff) == SQLITE_FULL)
    return "the disk that holds it is full";
  if (system == EFBIG)
    return "the limit on the size of a file (ulimit -f) was reached";
  if (system == EDQUOT) return "the user's disk quota is used up";
  if (system == EIO) return "the disk failed to read or write (EIO)";
  if (system == EMFILE || system == ENFILE)
    return "too many files are open (ulimit -n)";
  if (system == ENOMEM || (code & 0xff) == SQLITE_NOMEM)
    return "the memory ran out";
  return nullptr;
}

// SQLite keeps the system's error of a failed write only for some of its
// files and some failures; where it kept none, the likely one is told from
// the process's limit on the size of a file and the room left on the disk.
int likely_system_error(const char* path) {
  rlimit limit = {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return EFBIG;
  char folder[4096];
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::snprintf(folder, sizeof folder, ".");
  } else {
    std::snprintf(folder, sizeof folder, "%.*s",
                  static_cast<int>(slash - path + 1), path);
  }
  struct statvfs disk = {};
  constexpr unsigned long long A_FEW_PAGES = 65536;
  if (statvfs(folder, &disk) == 0 &&
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize <
          A_FEW_PAGES)
    return ENOSPC;
  return 0;
}

// The station's own file is malformed: SQLite found it so.
bool is_damage(int code) {
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// What SQLite said, as plain text: its message may quote a damaged file's
// own bytes (a name in its schema), which are no text to print.
void plain_text(const void* from, char* to, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(from);
  std::size_t n = 0;
  for (; p != nullptr && p[n] != 0 && n + 1 < size; ++n)
    to[n] = p[n] >= 0x20 && p[n] < 0x7f ? static_cast<char>(p[n]) : '?';
  to[n] = '\0';
}

struct Said {
  char text[256];
};

Said said(sqlite3* db) {
  Said s;
  plain_text(sqlite3_errmsg(db), s.text, sizeof s.text);
  return s;
}

// Why SQLite refused, in the station's words.
int fail(const Station* s, StationWhy* why, const char* doing) {
  char path[256];
  quote_path(s->path, path);
  if (s->db == nullptr) {
    say(why, "the station %s does not exist yet", path);
    return -1;
  }
  int code = sqlite3_extended_errcode(s->db);
  int primary = code & 0xff;
  int errno_said = sqlite3_system_errno(s->db);
  if (errno_said == 0 && (primary == SQLITE_IOERR || primary == SQLITE_FULL))
    errno_said = likely_system_error(s->path);
  const char* system = system_failure(code, errno_said);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    say(why,
        "the station %s is busy: another command held it for more than %d s",
        path, BUSY_MILLISECONDS / 1000);
  } else if (primary == SQLITE_READONLY && s->writer) {
    say(why, "the station %s is read-only: nothing was written", path);
  } else if (primary == SQLITE_READONLY) {
    // A user who may only read finds the station's journal being written
    // or left behind by its owner, and may not take part in it.
    say(why,
        "the station %s is being written by another user, whose journal "
        "this user may not take part in: run the command again when that "
        "command has ended, or as the station's owner",
        path);
  } else if (primary == SQLITE_ERROR) {
    // vorn's own statements fail only on a schema that is not vorn's: a
    // table, column or index another program took away or changed.
    say(why,
        "the station %s is damaged: its schema is not as vorn makes it (%s); "
        "vorn check tells what is damaged",
        path, said(s->db).text);
    why->damaged = true;
  } else if (is_damage(code)) {
    say(why,
        "the station %s is damaged: SQLite finds its file malformed (%s); "
        "vorn check tells what is damaged",
        path, said(s->db).text);
    why->damaged = true;
  } else if (system != nullptr) {
    say(why, "the station %s could not %s: %s%s", path, doing, system,
        s->writer ? "; nothing was written" : "");
  } else {
    say(why, "the station %s could not %s: %s", path, doing, said(s->db).text);
  }
  return -1;
}

// A row that vorn cannot have written: where it is and what is wrong.
int damaged(const Station* s, StationWhy* why, const char* where,
            const char* what) {
  char path[256];
  quote_path(s->path, path);
  say(why,
      "the station's %s is damaged: %s (vorn check lists all that is "
      "damaged in %s)",
      where, what, path);
  why->damaged = true;
  return -1;
}

// A statement in use, reset and its values unbound however its scope is
// left, ready for its next use.  One that could not be prepared (a table
// of a damaged station is missing) is none: SQLite's reset takes that, but
// unbinding it would read through a null pointer.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    if (stmt == nullptr) return;  // never prepared: a station's schema
    sqlite3_reset(stmt);          // that is not vorn's refused it
    sqlite3_clear_bindings(stmt);
  }
};

// Prepares sql, a string literal, once per station; never for a station
// that does not exist.
bool prepare(Station* s, const char* sql, Statement* st) {
  if (s->db == nullptr) return false;
  for (int i = 0; i < s->kept; ++i) {
    if (s->statement[i].sql == sql) {
      st->stmt = s->statement[i].stmt;
      return true;
    }
  }
  if (sqlite3_prepare_v2(s->db, sql, -1, &st->stmt, nullptr) != SQLITE_OK)
    return false;
  if (s->kept < STATEMENTS_KEPT) {
    s->statement[s->kept++] = {sql, st->stmt};
  } else {
    sqlite3_finalize(st->stmt);  // cannot happen: there are fewer statements
    st->stmt = nullptr;
    return false;
  }
  return true;
}

void finalize_all(Station* s) {
  for (int i = 0; i < s->kept; ++i) sqlite3_finalize(s->statement[i].stmt);
  s->kept = 0;
}

// User text is always bound, never written into SQL.
void bind_text(Statement* st, int at, const char* text) {
  if (text == nullptr) {
    sqlite3_bind_null(st->stmt, at);
  } else {
    sqlite3_bind_text(st->stmt, at, text, -1, SQLITE_STATIC);
  }
}

void copy_text(const char* text, char* to, std::size_t size) {
  std::snprintf(to, size, "%s", text != nullptr ? text : "");
}

bool exec(const Station* s, const char* sql) {
  return sqlite3_exec(s->db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

const char* unit_name(bool psi) { return psi ? "psi" : "bar"; }

// A pressure stored in one unit, in the other when asked for.
double pressure_in(double value, const char* stored, bool psi) {
  bool stored_psi = std::strcmp(stored, "psi") == 0;
  if (stored_psi == psi) return value;
  return psi ? value * PSI_PER_BAR : value / PSI_PER_BAR;
}

// A price per litre, or per cubic foot, in the other when asked for.
double price_in(double value, const char* stored, bool psi) {
  bool stored_psi = std::strcmp(stored, "psi") == 0;
  if (stored_psi == psi) return value;
  return psi ? value * LITRES_PER_CUBIC_FOOT : value / LITRES_PER_CUBIC_FOOT;
}

// A bank's cylinders as its row holds them: litres@reading, comma between,
// each number to 17 significant digits, which read back as the same double.
void write_cylinders(const BankCylinder* bank, int count, char* text,
                     std::size_t size) {
  std::size_t used = 0;
  text[0] = '\0';
  for (int i = 0; i < count && used < size; ++i) {
    int n = std::snprintf(text + used, size - used, "%s%.17g@%.17g",
                          i == 0 ? "" : ",", bank[i].litres, bank[i].reading);
    if (n < 0) break;
    used += static_cast<std::size_t>(n);
  }
}

// A number as write_cylinders writes it: digits, a point, an exponent;
// strtod alone would also take "inf", "nan", hexadecimal and blanks.
bool read_stored_number(const char* p, const char** end, double* value) {
  const char* q = p;
  while (*q != '\0' && std::strchr("0123456789.eE+-", *q) != nullptr) ++q;
  if (q == p || q - p > 32) return false;
  char digits[40];
  std::memcpy(digits, p, static_cast<std::size_t>(q - p));
  digits[q - p] = '\0';
  char* stop = nullptr;
  *value = std::strtod(digits, &stop);
  *end = q;
  return stop == digits + (q - p) && std::isfinite(*value);
}

bool read_cylinders(const char* text, const char* unit, bool psi,
                    BankCylinder* bank, int* count) {
  *count = 0;
  if (text == nullptr) return false;
  const char* p = text;
  while (*p != '\0') {
    if (*count == MAX_BANKS) return false;
    const char* end = nullptr;
    double litres = 0;
    double reading = 0;
    if (!read_stored_number(p, &end, &litres) || *end != '@' || !(litres > 0))
      return false;
    p = end + 1;
    if (!read_stored_number(p, &end, &reading) ||
        (*end != ',' && *end != '\0') || !(reading >= 0))
      return false;
    bank[(*count)++] = {litres, pressure_in(reading + 0.0, unit, psi)};
    p = *end == ',' ? end + 1 : end;
    if (*end == ',' && *p == '\0') return false;
  }
  return true;
}

// ---- Each value read is checked ----
//
// A station is a file on a disk that any program may write and any fault
// may damage: every value read from it is checked against what vorn writes
// before it is used or printed.  A value that vorn cannot have written
// stops the command with the row's name, and `vorn check` lists them all.

// A number stored in a column: of SQLite's number types, finite, within
// [low, high].
bool number_in(sqlite3_stmt* st, int at, double low, double high,
               double* value) {
  int type = sqlite3_column_type(st, at);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
  double v = sqlite3_column_double(st, at);
  if (!std::isfinite(v) || v < low || v > high) return false;
  *value = v + 0.0;
  return true;
}

// NULL, or such a number; *has says which.
bool null_or_number_in(sqlite3_stmt* st, int at, double low, double high,
                       bool* has, double* value) {
  *has = sqlite3_column_type(st, at) != SQLITE_NULL;
  *value = 0;
  return !*has || number_in(st, at, low, high, value);
}

// No bound but that of a finite double: what vorn takes it may write (a
// price, a volume, the costs made of them), and must read back.
constexpr double ANY = std::numeric_limits<double>::max();

// Text stored in a column, without a NUL inside; nullptr for anything else.
const char* stored_text(sqlite3_stmt* st, int at) {
  if (sqlite3_column_type(st, at) != SQLITE_TEXT) return nullptr;
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, at));
  if (text == nullptr) return nullptr;
  int bytes = sqlite3_column_bytes(st, at);
  if (bytes < 0 || std::strlen(text) != static_cast<std::size_t>(bytes))
    return nullptr;
  return text;
}

bool is_digits(const char* p, int count) {
  for (int i = 0; i < count; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

int number_of(const char* p, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n = n * 10 + (p[i] - '0');
  return n;
}

// YYYY-MM-DD, a day of the calendar.
bool is_stored_date(const char* text) {
  if (text == nullptr || std::strlen(text) < 10 || !is_digits(text, 4) ||
      text[4] != '-' || !is_digits(text + 5, 2) || text[7] != '-' ||
      !is_digits(text + 8, 2))
    return false;
  int year = number_of(text, 4);
  int month = number_of(text + 5, 2);
  int day = number_of(text + 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

// A date and nothing after it.
bool is_stored_day(const char* text) {
  return is_stored_date(text) && text[10] == '\0';
}

// YYYY-MM-DDTHH:MM:SSZ, in UTC.
bool is_stored_time(const char* text) {
  return is_stored_date(text) && std::strlen(text) == 20 && text[10] == 'T' &&
         is_digits(text + 11, 2) && number_of(text + 11, 2) < 24 &&
         text[13] == ':' && is_digits(text + 14, 2) &&
         number_of(text + 14, 2) < 60 && text[16] == ':' &&
         is_digits(text + 17, 2) && number_of(text + 17, 2) < 61 &&
         text[19] == 'Z';
}

bool is_unit(const char* text) {
  return text != nullptr &&
         (std::strcmp(text, "bar") == 0 || std::strcmp(text, "psi") == 0);
}

// A mix as the log keeps it, O2/He@pressure: the sheet's tenths and the
// shortest pressure, so no more than digits, points, an exponent, one '/'
// and one '@'.
bool is_stored_mix(const char* text) {
  if (text == nullptr || std::strlen(text) > 90) return false;
  const char* slash = std::strchr(text, '/');
  const char* at = std::strchr(text, '@');
  if (slash == nullptr || at == nullptr || slash > at || slash == text ||
      at == slash + 1 || at[1] == '\0' || std::strchr(slash + 1, '/') ||
      std::strchr(at + 1, '@'))
    return false;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '+' ||
          c == '-' || c == '/' || c == '@'))
      return false;
  }
  return true;
}

bool utf8_characters(const unsigned char* p, int* count, bool* control);

// A reason for a void: UTF-8 without control characters, of 1 to
// STATION_REASON_CHARACTERS characters.
constexpr int STATION_REASON_CHARACTERS = 1000;

bool is_stored_reason(const char* text) {
  int count = 0;
  bool control = false;
  return text != nullptr &&
         utf8_characters(reinterpret_cast<const unsigned char*>(text), &count,
                         &control) &&
         !control && count >= 1 && count <= STATION_REASON_CHARACTERS;
}

// A fill's sheet as it was printed: UTF-8 lines, each ended by its line
// break, with no other control character.
bool is_stored_sheet(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[std::strlen(text) - 1] != '\n')
    return false;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
    // The C1 controls, U+0080 to U+009F.
    if (c == 0xc2 && static_cast<unsigned char>(p[1]) >= 0x80 &&
        static_cast<unsigned char>(p[1]) <= 0x9f)
      return false;
  }
  int count = 0;
  bool control = false;  // the line breaks, which are allowed
  return utf8_characters(reinterpret_cast<const unsigned char*>(text), &count,
                         &control);
}

// A serial, a name or an owner: as station_text_ok says.
bool is_stored_name(const char* text) {
  return text != nullptr && station_text_ok(text);
}

// NULL, or a name.
bool null_or_name(sqlite3_stmt* st, int at, const char** text) {
  *text = nullptr;
  if (sqlite3_column_type(st, at) == SQLITE_NULL) return true;
  *text = stored_text(st, at);
  return is_stored_name(*text);
}

unsigned read_big_endian(const unsigned char* p) {
  return (static_cast<unsigned>(p[0]) << 24) |
         (static_cast<unsigned>(p[1]) << 16) |
         (static_cast<unsigned>(p[2]) << 8) | static_cast<unsigned>(p[3]);
}

// Reads the file's header with plain reads, before SQLite opens it: a file
// that is not a station must not be touched, and SQLite may write even to
// open one (a hot journal of another program is rolled back).
int check_header(const char* path, const char* quoted, StationWhy* why) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say(why, "the station %s cannot be read: %s", quoted, std::strerror(errno));
    return -1;
  }
  unsigned char header[HEADER_BYTES];
  ssize_t n = read(fd, header, sizeof header);
  close(fd);
  if (n != HEADER_BYTES ||
      std::memcmp(header, SQLITE_MAGIC, sizeof SQLITE_MAGIC) != 0) {
    say(why, "%s is not a vorn station: it is not an SQLite database", quoted);
    return -1;
  }
  if (read_big_endian(header + APPLICATION_ID_AT) !=
      static_cast<unsigned>(STATION_APPLICATION_ID)) {
    say(why, "%s is not a vorn station: it is another program's database",
        quoted);
    return -1;
  }
  unsigned version = read_big_endian(header + USER_VERSION_AT);
  if (version > static_cast<unsigned>(STATION_SCHEMA)) {
    say(why,
        "%s is a station of a newer vorn (schema %u; this one knows %d): "
        "left as it is",
        quoted, version, STATION_SCHEMA);
    return -1;
  }
  return 0;
}

// The folder that holds path: all before its last slash, or ".".
void folder_of(const char* path, char* folder, std::size_t size) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::snprintf(folder, size, ".");
  } else if (slash == path) {
    std::snprintf(folder, size, "/");
  } else {
    std::snprintf(folder, size, "%.*s", static_cast<int>(slash - path), path);
  }
}

// Makes folder and the folders above it that are missing, private to the
// user as a data folder should be.
int make_folders(const char* folder) {
  char partial[4096];
  std::size_t length = std::strlen(folder);
  if (length >= sizeof partial) return -1;
  for (std::size_t i = 1; i <= length; ++i) {
    if (folder[i] != '/' && folder[i] != '\0') continue;
    std::memcpy(partial, folder, i);
    partial[i] = '\0';
    if (mkdir(partial, 0700) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// The folder's entry for a new file reaches the disk, as the file did.
void sync_folder(const char* folder) {
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Applies the migrations from the station's schema up to this vorn's, in
// one transaction, after reading the version again inside it: two commands
// that find an old station at once migrate it once.
//
// A migration that fails is rolled back and leaves the file as it was, byte
// for byte: the journal is changed only after the migration is committed.
int migrate(Station* s, StationWhy* why, const char* doing) {
  if (!exec(s, "BEGIN IMMEDIATE")) return fail(s, why, doing);
  Statement version;
  if (!prepare(s, "PRAGMA user_version", &version) ||
      sqlite3_step(version.stmt) != SQLITE_ROW) {
    int rc = fail(s, why, doing);
    exec(s, "ROLLBACK");
    return rc;
  }
  int from = sqlite3_column_int(version.stmt, 0);
  sqlite3_reset(version.stmt);
  for (int v = from; v < STATION_SCHEMA; ++v) {
    if (exec(s, MIGRATIONS[v])) continue;
    int rc = fail(s, why, doing);
    if ((sqlite3_extended_errcode(s->db) & 0xff) == SQLITE_CONSTRAINT) {
      char path[256];
      quote_path(s->path, path);
      say(why,
          "the station %s is damaged: a row breaks the rules of its schema "
          "(%s), so it cannot be brought up to date; it is left as it was",
          path, said(s->db).text);
      why->damaged = true;
    }
    exec(s, "ROLLBACK");
    return rc;
  }
  char set[64];
  std::snprintf(set, sizeof set, "PRAGMA user_version = %d", STATION_SCHEMA);
  if (!exec(s, set) || !exec(s, "COMMIT")) {
    int rc = fail(s, why, doing);
    exec(s, "ROLLBACK");
    return rc;
  }
  // A station made before its schema may still keep a rollback journal;
  // the write-ahead journal is what lets readers and a writer work at once.
  // Only the first command to come finds it otherwise.
  exec(s, "PRAGMA journal_mode = WAL");
  return 0;
}

// A station of an older schema that the user may not write (a backup copy,
// another user's file) is read as this vorn reads its own: a copy in memory
// is brought up to date and read, and the file is left as it is.
int migrate_a_copy(Station* s, StationWhy* why) {
  sqlite3* copy = nullptr;
  if (sqlite3_open_v2(
          ":memory:", &copy,
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
          nullptr) != SQLITE_OK) {
    sqlite3_close(copy);
    return fail(s, why, "be read");
  }
  sqlite3_backup* backup = sqlite3_backup_init(copy, "main", s->db, "main");
  int rc = backup != nullptr ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    sqlite3_close(copy);
    return fail(s, why, "be read");
  }
  // The statements kept so far belong to the file's connection, which
  // closes only once they are finalized.
  finalize_all(s);
  sqlite3_close(s->db);
  s->db = copy;
  return migrate(s, why, "be read");
}

// The name SQLite is given for path: always a URI, whatever characters the
// path holds.  SQLite as Debian builds it reads any name that begins with
// "file:" as a URI, so that a relative path such as file:x.db would name
// another file (x.db); a path that begins with "//" must not be read as
// the URI's authority.  An immutable file is read without its journal.
void sqlite_uri(const char* path, bool immutable, char* uri, std::size_t size) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < size) uri[n++] = c;
  };
  for (const char* p = path[0] == '/' ? "file://" : "file:"; *p != '\0'; ++p)
    put(*p);
  for (const char* p = path; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '-' ||
                 c == '_';
    if (plain) {
      put(*p);
    } else {
      put('%');
      put(HEX[c >> 4]);
      put(HEX[c & 15]);
    }
  }
  if (immutable)
    for (const char* p = "?immutable=1"; *p != '\0'; ++p) put(*p);
  uri[n] = '\0';
}

// The files of a station being made, beside its place: the file and the
// journals SQLite may keep beside it.
constexpr const char* FRESH_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};

// Removes what a command that made the station at path left when it was
// killed, or failed and could not remove: "NAME.new-PID" and its journals,
// of a process that no longer runs.  A process of that number that runs
// (another command making the station now, or any other) keeps them.
void sweep_fresh(const char* path, const char* folder) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  std::size_t length = std::strlen(name);
  DIR* dir = opendir(folder);
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (std::strncmp(n, name, length) != 0 ||
        std::strncmp(n + length, ".new-", 5) != 0)
      continue;
    const char* digits = n + length + 5;
    char* end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    if (end == digits || pid <= 0 || pid == static_cast<long>(getpid()))
      continue;
    bool suffix = false;
    for (const char* s : FRESH_SUFFIXES) suffix |= std::strcmp(end, s) == 0;
    if (!suffix || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    char leftover[4096 + 300];
    std::snprintf(leftover, sizeof leftover, "%s/%s", folder, n);
    unlink(leftover);
  }
  closedir(dir);
}

void remove_fresh(const char* fresh) {
  for (const char* suffix : FRESH_SUFFIXES) {
    char name[4096 + 64];
    std::snprintf(name, sizeof name, "%s%s", fresh, suffix);
    unlink(name);
  }
}

// Puts the file made at fresh in the station's place, unless a station is
// there: another command made it first, and it is kept.  Renaming leaves no
// second name behind for a kill to strand; a file system that cannot
// rename without replacing links and removes instead.
bool put_in_place(const char* fresh, const char* path) {
  if (renameat2(AT_FDCWD, fresh, AT_FDCWD, path, RENAME_NOREPLACE) == 0 ||
      errno == EEXIST)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return link(fresh, path) == 0 || errno == EEXIST;
}

// A new station is made whole beside its place and then put in it, so that
// no command ever sees a station half made, and one that another command
// made first is kept.
int create_station(const char* path, const char* quoted, StationWhy* why) {
  char folder[4096];
  folder_of(path, folder, sizeof folder);
  if (make_folders(folder) != 0) {
    say(why, "the station %s cannot be made: its folder: %s", quoted,
        std::strerror(errno));
    return -1;
  }
  sweep_fresh(path, folder);
  char fresh[4096 + 32];
  std::snprintf(fresh, sizeof fresh, "%s.new-%ld", path,
                static_cast<long>(getpid()));
  remove_fresh(fresh);  // left by a command of the same number, killed
  Station s = {nullptr, path, true, false, 0, {}};
  char uri[3 * sizeof fresh + 32];
  sqlite_uri(fresh, false, uri, sizeof uri);
  int rc = sqlite3_open_v2(uri, &s.db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                               SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                               SQLITE_OPEN_URI,
                           nullptr);
  char pragmas[128];
  std::snprintf(pragmas, sizeof pragmas,
                "PRAGMA journal_mode = WAL; PRAGMA application_id = %d",
                STATION_APPLICATION_ID);
  int made = -1;
  if (rc == SQLITE_OK && exec(&s, pragmas)) {
    made = migrate(&s, why, "be made");
  } else {
    fail(&s, why, "be made");
  }
  finalize_all(&s);
  sqlite3_close(s.db);
  if (made == 0 && !put_in_place(fresh, path)) {
    say(why, "the station %s cannot be made: %s", quoted, std::strerror(errno));
    made = -1;
  }
  remove_fresh(fresh);
  if (made == 0) sync_folder(folder);
  return made;
}

// SQLite opens files by their full path, whose length it bounds, and a
// station being made takes a longer name for a while (NAME.new-PID): a path
// too long for either is refused before anything is made, rather than cut.
bool path_too_long(const char* path, const char* quoted, StationWhy* why) {
  constexpr std::size_t FRESH_ROOM = 12;  // ".new-" and 7 digits
  const char* slash = std::strrchr(path, '/');
  std::size_t name = std::strlen(slash != nullptr ? slash + 1 : path);
  if (name + FRESH_ROOM > NAME_MAX) {
    say(why,
        "the station's file name %s is %zu bytes long: it may be at most "
        "%zu",
        quoted, name, NAME_MAX - FRESH_ROOM);
    return true;
  }
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  int room = vfs->mxPathname + 1;
  char full[4096 + 1];
  if (room > static_cast<int>(sizeof full)) room = sizeof full;
  // A path through a symbolic link is resolved, and SQLite says so with a
  // code of its own, which is no failure: it opens the file linked to.
  int resolved = vfs->xFullPathname(vfs, path, room, full);
  // SQLite fails with its plain error code only for want of room; a loop
  // of links or a folder that may not be searched is the system's reason.
  struct stat st;
  if (resolved != SQLITE_OK && resolved != SQLITE_OK_SYMLINK &&
      resolved != SQLITE_ERROR && stat(path, &st) != 0 && errno != ENOENT) {
    say(why, "the station %s cannot be read: %s", quoted, std::strerror(errno));
    return true;
  }
  if (resolved != SQLITE_OK && resolved != SQLITE_OK_SYMLINK) {
    say(why,
        "the station's path %s is too long: SQLite opens files whose full "
        "path has at most %d bytes",
        quoted, room - 1 - static_cast<int>(FRESH_ROOM));
    return true;
  }
  std::size_t length = std::strlen(full);
  if (length + FRESH_ROOM > static_cast<std::size_t>(room - 1)) {
    say(why,
        "the station's path %s is %zu bytes long in full: SQLite opens "
        "files whose full path has at most %zu bytes",
        quoted, length, room - 1 - FRESH_ROOM);
    return true;
  }
  return false;
}

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Reads one pragma's whole number.
bool pragma_int(Station* s, const char* sql, int* value) {
  Statement st;
  if (!prepare(s, sql, &st) || sqlite3_step(st.stmt) != SQLITE_ROW)
    return false;
  *value = sqlite3_column_int(st.stmt, 0);
  return true;
}

// The user's right to write path, as the kernel decides it.
bool can_write(const char* path) { return ::access(path, W_OK) == 0; }

// Opens the station in SQLite and reads its mark and schema.
int open_sqlite(Station* s, bool writable, bool immutable, int* application,
                int* version, StationWhy* why) {
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_URI |
              (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  char uri[3 * 4096 + 32];
  sqlite_uri(s->path, immutable, uri, sizeof uri);
  if (sqlite3_open_v2(uri, &s->db, flags, nullptr) != SQLITE_OK)
    return fail(s, why, "be opened");
  // Until the file is known to be a station of this vorn's schema or an
  // older one, closing it must not write its journal back into it: the
  // journal of a newer vorn, or of another program, is left as it is.
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(s->db, BUSY_MILLISECONDS);
  // What SQLite keeps for a while (a sort, a statement's journal) stays
  // in memory: the listings read their rows in order and sort nothing, so
  // that a log of years needs no temporary file, and no command fails for
  // want of room in a temporary folder.
  if (!exec(s, writable ? "PRAGMA synchronous = FULL; PRAGMA temp_store = 2"
                        : "PRAGMA temp_store = 2"))
    return fail(s, why, "be opened");
  // The header may lag behind a journal not yet written back: the version
  // SQLite reads is the one that counts.
  if (!pragma_int(s, "PRAGMA application_id", application) ||
      !pragma_int(s, "PRAGMA user_version", version))
    return fail(s, why, "be read");
  return 0;
}

// Where SQLite's readers and writers lock a database file, as its unix
// files do: a writer takes the shared range whole before it writes the file.
constexpr off_t PENDING_BYTE = 0x40000000;
constexpr off_t SHARED_FIRST = PENDING_BYTE + 2;
constexpr off_t SHARED_SIZE = 510;

// 0 when the range is locked, else errno.
int lock_range(int fd, short type, off_t start, off_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

// Holds a reader's share of the file, as SQLite's readers take it, so that
// no writer writes the file itself (its journal back into it) while this
// command reads it as immutable: a writer's last command leaves its
// journal for later instead.  A file system without locks is read as it
// is.  The descriptor, or -1 when a writer kept the file past the wait.
int hold_shared(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  for (int waited = 0; waited < BUSY_MILLISECONDS; waited += 5) {
    int pending = lock_range(fd, F_RDLCK, PENDING_BYTE, 1);
    if (pending == 0) {
      int shared = lock_range(fd, F_RDLCK, SHARED_FIRST, SHARED_SIZE);
      lock_range(fd, F_UNLCK, PENDING_BYTE, 1);
      if (shared == 0) return fd;
      pending = shared;
    }
    if (pending != EAGAIN && pending != EACCES) return fd;  // no locks here
    usleep(5000);
  }
  close(fd);
  return -1;
}

void drop_connection(Station* s) {
  finalize_all(s);
  sqlite3_close(s->db);
  s->db = nullptr;
  if (s->lock >= 0) close(s->lock);
  s->lock = -1;
}

// A user who may not write the station reads it.  SQLite cannot make the
// journal's index beside a file that user may not write: with no journal
// there, nothing is writing it, and it is read as an immutable file under
// a reader's lock.  Where the owner's journal is there, SQLite reads it as
// it may; while the owner's command is writing it, that can fail for a
// moment, and is tried again for as long as a busy station is waited for.
int open_reader(Station* s, const char* quoted, int* application, int* version,
                StationWhy* why) {
  char wal[4096 + 8];
  char shm[4096 + 8];
  // SQLite keeps the journal beside the file a link leads to.
  char real[PATH_MAX];
  const char* file = realpath(s->path, real) != nullptr ? real : s->path;
  std::snprintf(wal, sizeof wal, "%s-wal", file);
  std::snprintf(shm, sizeof shm, "%s-shm", file);
  for (int waited = 0;; waited += 20) {
    s->lock = hold_shared(s->path);
    if (s->lock < 0) {
      say(why,
          "the station %s is being written by another user, who held it for "
          "more than %d s: run the command again when that command has ended",
          quoted, BUSY_MILLISECONDS / 1000);
      return -1;
    }
    bool immutable = !exists(wal) && !exists(shm);
    if (!immutable) {
      close(s->lock);
      s->lock = -1;
    }
    int rc = open_sqlite(s, false, immutable, application, version, why);
    // The owner's last command may end between the look for its journal
    // and the opening: it takes the journal's index away first, then the
    // journal, and SQLite cannot open an index that this user may not make.
    // That passes as a busy station does, and the file is read again as it
    // is then.
    int code = s->db == nullptr ? SQLITE_OK : sqlite3_extended_errcode(s->db);
    if (rc == 0 || s->db == nullptr ||
        ((code & 0xff) != SQLITE_READONLY &&
         !((code & 0xff) == SQLITE_CANTOPEN && !immutable)) ||
        waited >= BUSY_MILLISECONDS)
      return rc;
    drop_connection(s);
    usleep(20000);
  }
}

int open_existing(Station* s, StationAccess access, const char* quoted,
                  StationWhy* why) {
  if (check_header(s->path, quoted, why) != 0) return -1;
  // The journal is made beside the file a link leads to, in its folder.
  char real[PATH_MAX];
  const char* file = realpath(s->path, real) != nullptr ? real : s->path;
  char folder[4096];
  folder_of(file, folder, sizeof folder);
  bool writable = can_write(s->path) && can_write(folder);
  if (!writable && access != STATION_READ) {
    say(why, "the station %s is read-only: nothing was written", quoted);
    return -1;
  }
  int application = 0;
  int version = 0;
  int rc = writable ? open_sqlite(s, true, false, &application, &version, why)
                    : open_reader(s, quoted, &application, &version, why);
  if (rc != 0) return rc;
  if (application != STATION_APPLICATION_ID) {
    say(why, "%s is not a vorn station: it is another program's database",
        quoted);
    return -1;
  }
  if (version > STATION_SCHEMA) {
    say(why,
        "%s is a station of a newer vorn (schema %d; this one knows %d): "
        "left as it is",
        quoted, version, STATION_SCHEMA);
    return -1;
  }
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (version < STATION_SCHEMA)
    return writable ? migrate(s, why, "be brought up to date")
                    : migrate_a_copy(s, why);
  return 0;
}

// True when every character of text is a whole UTF-8 sequence of its
// shortest form, no surrogate and at most U+10FFFF; counts them in *count.
bool utf8_characters(const unsigned char* p, int* count, bool* control) {
  *count = 0;
  *control = false;
  const unsigned char* end = p + std::strlen(reinterpret_cast<const char*>(p));
  while (p < end) {
    // Printable ASCII, nearly all of what vorn stores, in one step.
    if (*p >= 0x20 && *p < 0x7f) {
      ++p;
      ++*count;
      continue;
    }
    unsigned code = 0;
    int bytes = station_utf8_at(p, end, &code);
    if (bytes == 0) return false;
    p += bytes;
    // C0 controls, DEL and the C1 controls.
    if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) *control = true;
    ++*count;
  }
  return true;
}

}  // namespace

bool station_text_ok(const char* text) {
  int count = 0;
  bool control = false;
  if (!utf8_characters(reinterpret_cast<const unsigned char*>(text), &count,
                       &control))
    return false;
  return !control && count >= 1 && count <= STATION_TEXT_CHARACTERS;
}

int station_open(const char* path, StationAccess access, Station** station,
                 StationWhy* why) {
  why->text[0] = '\0';
  // vorn runs one thread and opens one station: SQLite's mutexes and its
  // count of memory in use would cost a tenth of a logged fill for nothing.
  static const bool configured =
      sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) == SQLITE_OK &&
      sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  *station = nullptr;
  char quoted[256];
  quote_path(path, quoted);
  if (path[0] == '\0') {
    say(why, "the station's path is empty");
    return -1;
  }
  // SQLite reads this name as its database in memory, which keeps nothing.
  if (std::strcmp(path, ":memory:") == 0) {
    say(why,
        "the station cannot be ':memory:', which SQLite keeps in memory and "
        "forgets: give the path of a file (./:memory: for a file of that "
        "name)");
    return -1;
  }
  if (path_too_long(path, quoted, why)) return -1;
  // A limit on the size of a file (ulimit -f) is told as a failed write,
  // the station's or the listing's, not by the signal that would kill vorn
  // half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  struct stat st;
  bool present = stat(path, &st) == 0;
  if (!present && errno != ENOENT) {
    say(why, "the station %s cannot be read: %s", quoted, std::strerror(errno));
    return -1;
  }
  if (present && !S_ISREG(st.st_mode)) {
    say(why, "%s is not a vorn station: it is not a file", quoted);
    return -1;
  }
  Station* s = new Station{nullptr, path, access != STATION_READ, false, 0, {}};
  if (!present && access != STATION_WRITE) {
    // Nothing logged yet: everything reads as empty.  What a command that
    // was making the station left when it was killed goes now.
    char folder[4096];
    folder_of(path, folder, sizeof folder);
    sweep_fresh(path, folder);
    *station = s;
    return 0;
  }
  if (!present && create_station(path, quoted, why) != 0) {
    delete s;
    return -1;
  }
  if (open_existing(s, access, quoted, why) != 0) {
    // A journal that this command made and left empty is taken away as
    // SQLite takes it at its close: nothing of it goes into the file, and a
    // refused station is left with nothing beside it.  One that holds
    // anything (another program's, a newer vorn's) is left as it is.
    char wal[4096 + 8];
    std::snprintf(wal, sizeof wal, "%s-wal", path);
    struct stat journal;
    if (s->db != nullptr && stat(wal, &journal) == 0 && journal.st_size == 0)
      sqlite3_db_config(s->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    station_close(s);
    return -1;
  }
  *station = s;
  return 0;
}

void station_close(Station* s) {
  if (s == nullptr) return;
  if (s->in_transaction) exec(s, "ROLLBACK");
  drop_connection(s);
  delete s;
}

// A writer takes the write lock at once, so that what it reads (the banks
// it draws from) is what it updates, whoever else is waiting.
int station_begin(Station* s, StationWhy* why) {
  if (s->db == nullptr) return 0;
  if (!exec(s, s->writer ? "BEGIN IMMEDIATE" : "BEGIN"))
    return fail(s, why, "start its transaction");
  s->in_transaction = true;
  return 0;
}

int station_commit(Station* s, StationWhy* why) {
  if (s->db == nullptr) return 0;
  if (!exec(s, "COMMIT")) return fail(s, why, "be written");
  s->in_transaction = false;
  return 0;
}

namespace {

constexpr const char* BANK_NAMES[] = {"helium bank", "oxygen bank", "top bank"};
constexpr char BANKS[] = "SELECT gas, cylinders, unit, o2, he FROM banks";

// One row of the banks, checked, into *banks; what is wrong with it, or
// nullptr.  *where names the bank.
const char* read_bank_row(sqlite3_stmt* st, bool psi, StationBanks* banks,
                          const char** where) {
  *where = "banks";
  double gas_number = 0;
  if (sqlite3_column_type(st, 0) != SQLITE_INTEGER ||
      !number_in(st, 0, 0, STEP_GASES - 1, &gas_number))
    return "a bank is of no gas that vorn knows";
  int gas = static_cast<int>(gas_number);
  *where = BANK_NAMES[gas];
  const char* unit = stored_text(st, 2);
  if (!is_unit(unit)) return "its unit is neither bar nor psi";
  if (!read_cylinders(stored_text(st, 1), unit, psi, banks->bank[gas],
                      &banks->count[gas]))
    return "its cylinders do not read as litres@pressure, up to 8";
  bool has_o2 = false;
  bool has_he = false;
  double o2 = 0;
  double he = 0;
  if (!null_or_number_in(st, 3, 0, 1, &has_o2, &o2) ||
      !null_or_number_in(st, 4, 0, 1, &has_he, &he) || has_o2 != has_he ||
      o2 + he > 1 + 1e-12 || (has_o2 && gas != STEP_TOP))
    return "its gas is no mix";
  if (has_o2) banks->top_gas = {o2, he, 0};
  return nullptr;
}

}  // namespace

int station_banks(Station* s, bool psi, StationBanks* banks, StationWhy* why) {
  *banks = {};
  banks->top_gas = AIR;
  if (s->db == nullptr) return 0;
  Statement st;
  if (!prepare(s, BANKS, &st)) return fail(s, why, "be read");
  int rc;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    const char* where = nullptr;
    const char* what = read_bank_row(st.stmt, psi, banks, &where);
    if (what != nullptr) return damaged(s, why, where, what);
  }
  if (rc != SQLITE_DONE) return fail(s, why, "be read");
  return 0;
}

int station_set_bank(Station* s, StepGas gas, const BankCylinder* bank,
                     int count, bool psi, GasMix top_gas, StationWhy* why) {
  char text[MAX_BANKS * 64];
  write_cylinders(bank, count, text, sizeof text);
  Statement st;
  if (!prepare(s,
               "INSERT OR REPLACE INTO banks (gas, cylinders, unit, o2, he)"
               " VALUES (?1, ?2, ?3, ?4, ?5)",
               &st))
    return fail(s, why, "be written");
  sqlite3_bind_int(st.stmt, 1, gas);
  bind_text(&st, 2, text);
  bind_text(&st, 3, unit_name(psi));
  if (gas == STEP_TOP) {
    sqlite3_bind_double(st.stmt, 4, top_gas.o2);
    sqlite3_bind_double(st.stmt, 5, top_gas.he);
  }
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  return 0;
}

namespace {

constexpr char PRICES[] = "SELECT o2, he, top, unit, air, id FROM prices";

// The row of prices, checked; what is wrong with it, or nullptr.
const char* read_prices_row(sqlite3_stmt* st, bool psi, Prices* prices) {
  double id = 0;
  if (sqlite3_column_type(st, 5) != SQLITE_INTEGER ||
      !number_in(st, 5, 1, 1, &id))
    return "it is not the one row of prices";
  const char* unit = stored_text(st, 3);
  if (!is_unit(unit)) return "their unit is neither bar nor psi";
  double o2 = 0;
  double he = 0;
  double top = 0;
  double air = 0;
  bool has_air = false;
  if (!number_in(st, 0, 0, ANY, &o2) || !number_in(st, 1, 0, ANY, &he) ||
      !number_in(st, 2, 0, ANY, &top) ||
      !null_or_number_in(st, 4, 0, ANY, &has_air, &air))
    return "a price is not a number of 0 or more";
  prices->o2 = price_in(o2, unit, psi);
  prices->he = price_in(he, unit, psi);
  prices->top = price_in(top, unit, psi);
  // Prices set before air had its own are the top gas's for air too, as
  // they were charged.
  prices->air = has_air ? price_in(air, unit, psi) : prices->top;
  return nullptr;
}

}  // namespace

int station_prices(Station* s, bool psi, bool* has, Prices* prices,
                   StationWhy* why) {
  *has = false;
  *prices = {0, 0, 0, 0};
  if (s->db == nullptr) return 0;
  Statement st;
  if (!prepare(s, PRICES, &st)) return fail(s, why, "be read");
  int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  const char* what = read_prices_row(st.stmt, psi, prices);
  if (what != nullptr) return damaged(s, why, "price list", what);
  *has = true;
  return 0;
}

int station_set_prices(Station* s, Prices prices, bool psi, StationWhy* why) {
  Statement st;
  if (!prepare(s,
               "INSERT OR REPLACE INTO prices (id, o2, he, top, unit, air)"
               " VALUES (1, ?1, ?2, ?3, ?4, ?5)",
               &st))
    return fail(s, why, "be written");
  sqlite3_bind_double(st.stmt, 1, prices.o2);
  sqlite3_bind_double(st.stmt, 2, prices.he);
  sqlite3_bind_double(st.stmt, 3, prices.top);
  bind_text(&st, 4, unit_name(psi));
  sqlite3_bind_double(st.stmt, 5, prices.air);
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  return 0;
}

namespace {

#define CYLINDER_COLUMNS                                                 \
  "SELECT serial, litres, working, working_unit, test_due, inspect_due," \
  " owner FROM cylinders"
// A serial as it is registered first, else in any case; two rows and none
// as written are two cylinders that only their case tells apart.
constexpr char ONE_CYLINDER[] = CYLINDER_COLUMNS
    " WHERE serial = ?1 COLLATE NOCASE ORDER BY serial = ?1 DESC LIMIT 2";
// Listed in the order of their bytes, as before serials were one whatever
// their case.
constexpr char ALL_CYLINDERS[] =
    CYLINDER_COLUMNS " ORDER BY serial COLLATE BINARY";
#undef CYLINDER_COLUMNS

// A row of the register, checked, into *c; what is wrong with it, or
// nullptr.  *where names the cylinder, by its serial when that reads.
const char* read_cylinder(sqlite3_stmt* st, bool psi, StationCylinder* c,
                          char (&where)[STATION_TEXT_BYTES + 16]) {
  *c = {};
  std::snprintf(where, sizeof where, "a cylinder");
  const char* serial = stored_text(st, 0);
  if (!is_stored_name(serial)) return "its serial is not a serial";
  std::snprintf(where, sizeof where, "cylinder '%s'", serial);
  copy_text(serial, c->serial, sizeof c->serial);
  if (!number_in(st, 1, 0, ANY, &c->litres) || !(c->litres > 0))
    return "its volume is not a number above 0";
  const char* unit = nullptr;
  if (!null_or_number_in(st, 2, 0, ANY, &c->has_working, &c->working) ||
      (c->has_working && !is_unit(unit = stored_text(st, 3))) ||
      (!c->has_working && sqlite3_column_type(st, 3) != SQLITE_NULL))
    return "its working pressure is not a pressure";
  if (c->has_working) c->working = pressure_in(c->working, unit, psi);
  const char* dues[] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    if (sqlite3_column_type(st, 4 + i) == SQLITE_NULL) continue;
    dues[i] = stored_text(st, 4 + i);
    if (!is_stored_day(dues[i]))
      return i == 0 ? "its test date is not a date"
                    : "its inspection date "
                      "is not a date";
  }
  copy_text(dues[0], c->test_due, sizeof c->test_due);
  copy_text(dues[1], c->inspect_due, sizeof c->inspect_due);
  const char* owner = nullptr;
  if (!null_or_name(st, 6, &owner)) return "its owner is not a name";
  copy_text(owner, c->owner, sizeof c->owner);
  return nullptr;
}

}  // namespace

int station_cylinder(Station* s, const char* serial, bool psi,
                     StationCylinder* cylinder, StationWhy* why) {
  if (s->db == nullptr) return 1;
  Statement st;
  if (!prepare(s, ONE_CYLINDER, &st)) return fail(s, why, "be read");
  bind_text(&st, 1, serial);
  int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return 1;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  char where[STATION_TEXT_BYTES + 16];
  const char* what = read_cylinder(st.stmt, psi, cylinder, where);
  if (what != nullptr) return damaged(s, why, where, what);
  if (std::strcmp(cylinder->serial, serial) == 0) return 0;
  rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  char other[STATION_TEXT_BYTES];
  plain_text(sqlite3_column_text(st.stmt, 0), other, sizeof other);
  char first[STATION_TEXT_BYTES];
  plain_text(reinterpret_cast<const unsigned char*>(cylinder->serial), first,
             sizeof first);
  say(why,
      "the station registers both '%s' and '%s', which differ only in their "
      "case: give the serial as it is registered",
      first, other);
  return -1;
}

int station_put_cylinder(Station* s, const char* serial,
                         const CylinderChange& change, StationWhy* why) {
  // A serial typed in another case changes the cylinder registered.
  StationCylinder registered;
  int found = station_cylinder(s, serial, false, &registered, why);
  if (found < 0) return -1;
  bool known = found == 0;
  if (known) serial = registered.serial;
  if (!known && !change.has_litres) return 1;
  // Each field not given is bound as NULL, which keeps the stored one.
  Statement put;
  if (!prepare(s,
               known ? "UPDATE cylinders SET"
                       " litres = coalesce(?2, litres),"
                       " working = coalesce(?3, working),"
                       " working_unit = coalesce(?4, working_unit),"
                       " test_due = coalesce(?5, test_due),"
                       " inspect_due = coalesce(?6, inspect_due),"
                       " owner = coalesce(?7, owner) WHERE serial = ?1"
                     : "INSERT INTO cylinders (serial, litres, working,"
                       " working_unit, test_due, inspect_due, owner)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
               &put))
    return fail(s, why, "be written");
  bind_text(&put, 1, serial);
  if (change.has_litres) sqlite3_bind_double(put.stmt, 2, change.litres);
  if (change.has_working) {
    sqlite3_bind_double(put.stmt, 3, change.working);
    bind_text(&put, 4, unit_name(change.psi));
  }
  bind_text(&put, 5, change.test_due);
  bind_text(&put, 6, change.inspect_due);
  bind_text(&put, 7, change.owner);
  if (sqlite3_step(put.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  return 0;
}

int station_each_cylinder(Station* s, bool psi,
                          void (*each)(const StationCylinder&, void*),
                          void* context, StationWhy* why) {
  if (s->db == nullptr) return 0;
  Statement st;
  if (!prepare(s, ALL_CYLINDERS, &st)) return fail(s, why, "be read");
  int rc;
  StationCylinder cylinder;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    char where[STATION_TEXT_BYTES + 16];
    const char* what = read_cylinder(st.stmt, psi, &cylinder, where);
    if (what != nullptr) return damaged(s, why, where, what);
    each(cylinder, context);
  }
  if (rc != SQLITE_DONE) return fail(s, why, "be read");
  return 0;
}

int station_log_fill(Station* s, const FillEntry& e, long long* id,
                     StationWhy* why) {
  Statement st;
  if (!prepare(s,
               "INSERT INTO fills (date, time, cylinder, owner, blender,"
               " model, unit, target, start, result_o2, result_he, pressure,"
               " mod_14, mod_16, helium_l, oxygen_l, top_l, cost, record,"
               " sheet)"
               " SELECT ?1, ?2, serial, owner, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
               " ?11, ?12, ?13, ?15, ?16, ?17, ?18, ?14, ?19 FROM cylinders"
               " WHERE serial = ?3",
               &st))
    return fail(s, why, "be written");
  bind_text(&st, 1, e.date);
  bind_text(&st, 2, e.time);
  bind_text(&st, 3, e.cylinder);
  bind_text(&st, 4, e.blender);
  bind_text(&st, 5, e.model);
  bind_text(&st, 6, e.unit);
  bind_text(&st, 7, e.target);
  bind_text(&st, 8, e.start);
  sqlite3_bind_double(st.stmt, 9, e.result_o2);
  sqlite3_bind_double(st.stmt, 10, e.result_he);
  sqlite3_bind_double(st.stmt, 11, e.pressure);
  if (e.has_mod) {
    sqlite3_bind_double(st.stmt, 12, e.mod_14);
    sqlite3_bind_double(st.stmt, 13, e.mod_16);
  }
  bind_text(&st, 14, e.record);
  if (e.has_gas) {
    sqlite3_bind_double(st.stmt, 15, e.helium_l);
    sqlite3_bind_double(st.stmt, 16, e.oxygen_l);
    sqlite3_bind_double(st.stmt, 17, e.top_l);
  }
  if (e.has_cost) sqlite3_bind_double(st.stmt, 18, e.cost);
  bind_text(&st, 19, e.sheet);
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  if (sqlite3_changes(s->db) != 1) {
    say(why, "the cylinder of the fill is not registered");
    return -1;
  }
  *id = sqlite3_last_insert_rowid(s->db);
  return 0;
}

namespace {

// The log's rows, with each fill's record or without it (a CSV or a plain
// listing needs none of it), the latest analysis and the void of each.
// Each choice of fills has a statement of its own, so that SQLite reads
// only the rows it lists: the index by date serves --since and --until,
// the index by cylinder and date a cylinder's, the key a fill's number,
// and every one of them reads its rows in the order listed, sorting
// nothing.  A condition such as (?1 IS NULL OR f.date >= ?1) would read
// them all.
#define LOG_COLUMNS                                                     \
  "SELECT f.id, f.date, f.time, f.cylinder, f.owner, f.blender,"        \
  " f.model, f.unit, f.target, f.start, f.result_o2, f.result_he,"      \
  " f.pressure, f.mod_14, f.mod_16, a.o2, a.he, a.analyst, a.time,"     \
  " f.helium_l, f.oxygen_l, f.top_l, f.cost, v.name, v.reason, v.time," \
  " a.id, v.id"
#define LOG_FROM                                       \
  " FROM fills AS f LEFT JOIN analyses AS a ON a.id =" \
  " (SELECT max(id) FROM analyses WHERE fill = f.id)"  \
  " LEFT JOIN voids AS v ON v.fill = f.id"
// The owner, kept with each fill, has no index: a shop's bill for one owner
// reads the rows of its dates, or all.
#define OWNER " AND (?5 IS NULL OR f.owner = ?5 COLLATE NOCASE)"
#define LOG_ORDER OWNER " ORDER BY f.date, f.id"
#define SINCE "f.date >= ?1"
#define UNTIL "f.date <= ?2"
#define CYLINDER "f.cylinder = ?3"
#define LOG_QUERIES(record)                                                  \
  {                                                                          \
    LOG_COLUMNS record LOG_FROM " WHERE 1" LOG_ORDER,                        \
        LOG_COLUMNS record LOG_FROM " WHERE " SINCE LOG_ORDER,               \
        LOG_COLUMNS record LOG_FROM " WHERE " UNTIL LOG_ORDER,               \
        LOG_COLUMNS record LOG_FROM " WHERE " SINCE " AND " UNTIL LOG_ORDER, \
        LOG_COLUMNS record LOG_FROM " WHERE " CYLINDER LOG_ORDER,            \
        LOG_COLUMNS record LOG_FROM " WHERE " CYLINDER                       \
                                    " AND " SINCE LOG_ORDER,                 \
        LOG_COLUMNS record LOG_FROM " WHERE " CYLINDER                       \
                                    " AND " UNTIL LOG_ORDER,                 \
        LOG_COLUMNS record LOG_FROM " WHERE " CYLINDER " AND " SINCE         \
                                    " AND " UNTIL LOG_ORDER,                 \
        LOG_COLUMNS ", f.record, f.sheet" LOG_FROM " WHERE f.id = ?4"        \
  }
constexpr const char* LOG_WITH_RECORDS[] = LOG_QUERIES(", f.record");
constexpr const char* LOG_WITHOUT_RECORDS[] = LOG_QUERIES("");
// Every fill with its record and sheet, for vorn check.
constexpr char LOG_CHECKED[] =
    LOG_COLUMNS ", f.record, f.sheet" LOG_FROM " WHERE 1" LOG_ORDER;
#undef LOG_COLUMNS
#undef LOG_FROM
#undef LOG_ORDER
#undef SINCE
#undef UNTIL
#undef CYLINDER
#undef OWNER
#undef LOG_QUERIES

// The columns of a row of the log, in the order of LOG_COLUMNS.
enum LogColumn {
  F_ID,
  F_DATE,
  F_TIME,
  F_CYLINDER,
  F_OWNER,
  F_BLENDER,
  F_MODEL,
  F_UNIT,
  F_TARGET,
  F_START,
  F_RESULT_O2,
  F_RESULT_HE,
  F_PRESSURE,
  F_MOD_14,
  F_MOD_16,
  A_O2,
  A_HE,
  A_BY,
  A_TIME,
  F_HELIUM_L,
  F_OXYGEN_L,
  F_TOP_L,
  F_COST,
  V_NAME,
  V_REASON,
  V_TIME,
  A_ID,
  V_ID,
  F_RECORD,
  F_SHEET,
};

const char* log_query(LogQuery q) {
  const char* const* queries =
      q.with_record ? LOG_WITH_RECORDS : LOG_WITHOUT_RECORDS;
  if (q.id != 0) return queries[8];
  int which = (q.since != nullptr ? 1 : 0) + (q.until != nullptr ? 2 : 0) +
              (q.cylinder != nullptr ? 4 : 0);
  return queries[which];
}

// A fill's analysis, checked; what is wrong with it, or nullptr.
const char* read_analysis(sqlite3_stmt* r, LogRow* row) {
  row->analysed = sqlite3_column_type(r, A_ID) != SQLITE_NULL;
  row->analysed_o2 = 0;
  row->analysed_he = 0;
  row->analysed_by = nullptr;
  row->analysed_time = nullptr;
  if (!row->analysed) return nullptr;
  if (!number_in(r, A_O2, 0, 100, &row->analysed_o2) ||
      !number_in(r, A_HE, 0, 100, &row->analysed_he) ||
      row->analysed_o2 + row->analysed_he > 100 + 1e-9)
    return "its analysis is no mix";
  row->analysed_time = stored_text(r, A_TIME);
  if (!is_stored_time(row->analysed_time))
    return "the time of its analysis is not a time";
  if (!null_or_name(r, A_BY, &row->analysed_by))
    return "the analyst of its analysis is not a name";
  return nullptr;
}

// A fill's void, checked; what is wrong with it, or nullptr.
const char* read_void(sqlite3_stmt* r, LogRow* row) {
  row->voided = sqlite3_column_type(r, V_ID) != SQLITE_NULL;
  row->void_by = nullptr;
  row->void_why = nullptr;
  row->void_time = nullptr;
  if (!row->voided) return nullptr;
  row->void_by = stored_text(r, V_NAME);
  row->void_why = stored_text(r, V_REASON);
  row->void_time = stored_text(r, V_TIME);
  if (!is_stored_name(row->void_by)) return "the name on its void is no name";
  if (!is_stored_reason(row->void_why))
    return "the reason of its void is not text";
  if (!is_stored_time(row->void_time)) return "the time of its void is no time";
  return nullptr;
}

// A row of the log, checked as it is read, into *row; what is wrong with
// it, or nullptr.  The texts live until the next step.
const char* read_fill(sqlite3_stmt* r, bool with_record, bool with_sheet,
                      LogRow* row) {
  *row = {};
  if (sqlite3_column_type(r, F_ID) != SQLITE_INTEGER) return "it has no number";
  row->id = sqlite3_column_int64(r, F_ID);
  if (row->id < 1) return "its number is below 1";
  row->date = stored_text(r, F_DATE);
  if (!is_stored_day(row->date)) return "its date is not a date";
  row->time = stored_text(r, F_TIME);
  if (!is_stored_time(row->time)) return "its time is not a time";
  row->cylinder = stored_text(r, F_CYLINDER);
  if (!is_stored_name(row->cylinder)) return "its cylinder is not a serial";
  if (!null_or_name(r, F_OWNER, &row->owner)) return "its owner is not a name";
  row->blender = stored_text(r, F_BLENDER);
  if (!is_stored_name(row->blender)) return "its blender is not a name";
  row->model = stored_text(r, F_MODEL);
  if (row->model == nullptr || (std::strcmp(row->model, "ideal") != 0 &&
                                std::strcmp(row->model, "gerg-2008") != 0))
    return "its model is neither ideal nor gerg-2008";
  row->unit = stored_text(r, F_UNIT);
  if (!is_unit(row->unit)) return "its unit is neither bar nor psi";
  row->target = stored_text(r, F_TARGET);
  if (row->target == nullptr ||
      (row->target[0] != '\0' && !is_stored_mix(row->target)))
    return "its target is not a mix";
  row->start = stored_text(r, F_START);
  if (!is_stored_mix(row->start)) return "its start is not a mix";
  if (!number_in(r, F_RESULT_O2, 0, 100, &row->result_o2) ||
      !number_in(r, F_RESULT_HE, 0, 100, &row->result_he) ||
      row->result_o2 + row->result_he > 100 + 1e-9)
    return "its result is no mix";
  if (!number_in(r, F_PRESSURE, 0, ANY, &row->pressure))
    return "its pressure is not a pressure";
  bool has_16 = false;
  if (!null_or_number_in(r, F_MOD_14, 0, ANY, &row->has_mod, &row->mod_14) ||
      !null_or_number_in(r, F_MOD_16, 0, ANY, &has_16, &row->mod_16) ||
      has_16 != row->has_mod)
    return "its MODs are not depths";
  bool has[3] = {};
  double* litres[3] = {&row->helium_l, &row->oxygen_l, &row->top_l};
  for (int i = 0; i < 3; ++i)
    if (!null_or_number_in(r, F_HELIUM_L + i, 0, ANY, &has[i], litres[i]))
      return "its free gas is not litres";
  row->has_gas = has[0];
  if (has[1] != has[0] || has[2] != has[0]) return "its free gas is not litres";
  if (!null_or_number_in(r, F_COST, 0, ANY, &row->has_cost, &row->cost))
    return "its cost is not an amount";
  const char* what = read_analysis(r, row);
  if (what == nullptr) what = read_void(r, row);
  if (what != nullptr) return what;
  row->record = nullptr;
  row->sheet = nullptr;
  if (with_record) {
    row->record = stored_text(r, F_RECORD);
    if (row->record == nullptr ||
        !json_record_ok(row->record, std::strlen(row->record)))
      return "its record is not the JSON vorn wrote";
    // The sheet is read for one fill shown as it was logged; a fill logged
    // before sheets were kept has none.
    if (with_sheet && sqlite3_column_type(r, F_SHEET) != SQLITE_NULL) {
      row->sheet = stored_text(r, F_SHEET);
      if (!is_stored_sheet(row->sheet)) return "its sheet is not text";
    }
  }
  return nullptr;
}

// A fill's name in a reason.
struct FillName {
  char text[40];
};

FillName fill_name(long long id) {
  FillName name;
  std::snprintf(name.text, sizeof name.text, "fill %lld", id);
  return name;
}

// Steps through the log's rows; a row that repeats the one before is a
// fill voided twice, which the log's unique voids cannot hold.
struct LogReader {
  sqlite3_stmt* stmt;
  bool with_record;
  bool with_sheet;
  long long last;
};

// SQLITE_ROW with the next row read (what nullptr) or damaged (what says
// how, *where which fill), else SQLite's code.
int next_fill(LogReader* reader, LogRow* row, FillName* where,
              const char** what) {
  *what = nullptr;
  int rc = sqlite3_step(reader->stmt);
  if (rc != SQLITE_ROW) return rc;
  long long id = sqlite3_column_int64(reader->stmt, F_ID);
  *where = fill_name(id);
  *what = read_fill(reader->stmt, reader->with_record, reader->with_sheet, row);
  if (*what == nullptr && id == reader->last)
    *what = "it is voided more than once";
  reader->last = id;
  return rc;
}

}  // namespace

const char* station_log_query(LogQuery query) { return log_query(query); }

int station_each_fill(Station* s, LogQuery q,
                      void (*each)(const LogRow&, void*), void* context,
                      StationWhy* why) {
  if (s->db == nullptr) return 0;
  Statement st;
  // One fill by its number is read whole, to be shown as it was logged.
  if (q.id != 0) q.with_record = true;
  if (!prepare(s, log_query(q), &st)) return fail(s, why, "be read");
  bind_text(&st, 1, q.since);
  bind_text(&st, 2, q.until);
  bind_text(&st, 3, q.cylinder);
  if (q.id != 0) sqlite3_bind_int64(st.stmt, 4, q.id);
  bind_text(&st, 5, q.owner);
  LogReader reader = {st.stmt, q.with_record, q.id != 0, 0};
  int rc;
  LogRow row;
  FillName where;
  const char* what = nullptr;
  while ((rc = next_fill(&reader, &row, &where, &what)) == SQLITE_ROW) {
    if (what != nullptr) return damaged(s, why, where.text, what);
    each(row, context);
  }
  if (rc != SQLITE_DONE) return fail(s, why, "be read");
  return 0;
}

int station_fill_result(Station* s, long long id, double* o2, double* he,
                        StationWhy* why) {
  if (s->db == nullptr) return 1;
  Statement st;
  if (!prepare(s, "SELECT result_o2, result_he FROM fills WHERE id = ?1", &st))
    return fail(s, why, "be read");
  sqlite3_bind_int64(st.stmt, 1, id);
  int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return 1;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  if (!number_in(st.stmt, 0, 0, 100, o2) ||
      !number_in(st.stmt, 1, 0, 100, he) || *o2 + *he > 100 + 1e-9)
    return damaged(s, why, fill_name(id).text, "its result is no mix");
  return 0;
}

int station_last_mix(Station* s, const char* cylinder, long long* fill,
                     double* o2, double* he, StationWhy* why) {
  if (s->db == nullptr) return 1;
  // The last by the day it was filled, as the log lists it: a paper fill
  // entered later is not the gas in the cylinder now.
  Statement st;
  if (!prepare(s,
               "SELECT f.id, f.result_o2, f.result_he, a.o2, a.he"
               " FROM fills AS f LEFT JOIN analyses AS a ON a.id ="
               " (SELECT max(id) FROM analyses WHERE fill = f.id)"
               " WHERE f.cylinder = ?1"
               " AND NOT EXISTS (SELECT 1 FROM voids WHERE fill = f.id)"
               " ORDER BY f.date DESC, f.id DESC LIMIT 1",
               &st))
    return fail(s, why, "be read");
  bind_text(&st, 1, cylinder);
  int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return 1;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  // The start of a plan: a value that is no mix is damage, never a gas.
  bool analysed = sqlite3_column_type(st.stmt, 3) != SQLITE_NULL;
  *fill = sqlite3_column_int64(st.stmt, 0);
  int at = analysed ? 3 : 1;
  if (!number_in(st.stmt, at, 0, 100, o2) ||
      !number_in(st.stmt, at + 1, 0, 100, he) || *o2 + *he > 100 + 1e-9)
    return damaged(
        s, why, fill_name(*fill).text,
        analysed ? "its analysis is no mix" : "its result is no mix");
  return 0;
}

int station_add_analysis(Station* s, long long id, double o2, double he,
                         const char* by, const char* time, StationWhy* why) {
  Statement st;
  if (!prepare(s,
               "INSERT INTO analyses (fill, o2, he, analyst, time)"
               " VALUES (?1, ?2, ?3, ?4, ?5)",
               &st))
    return fail(s, why, "be written");
  sqlite3_bind_int64(st.stmt, 1, id);
  sqlite3_bind_double(st.stmt, 2, o2);
  sqlite3_bind_double(st.stmt, 3, he);
  bind_text(&st, 4, by);
  bind_text(&st, 5, time);
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  return 0;
}

int station_void_fill(Station* s, long long id, const char* name,
                      const char* reason, const char* time, StationWhy* why) {
  if (s->db == nullptr) return 1;
  Statement find;
  if (!prepare(s,
               "SELECT (SELECT count(*) FROM voids WHERE fill = ?1)"
               " FROM fills WHERE id = ?1",
               &find))
    return fail(s, why, "be read");
  sqlite3_bind_int64(find.stmt, 1, id);
  int rc = sqlite3_step(find.stmt);
  if (rc == SQLITE_DONE) return 1;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  if (sqlite3_column_int(find.stmt, 0) != 0) return 2;
  Statement st;
  if (!prepare(s,
               "INSERT INTO voids (fill, name, reason, time)"
               " VALUES (?1, ?2, ?3, ?4)",
               &st))
    return fail(s, why, "be written");
  sqlite3_bind_int64(st.stmt, 1, id);
  bind_text(&st, 2, name);
  bind_text(&st, 3, reason);
  bind_text(&st, 4, time);
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  return 0;
}

// ---- vorn check ----

namespace {

// The problems found so far: handed on one by one up to a bound, and all
// counted.
struct Findings {
  void (*each)(const StationProblem&, void*);
  void* context;
  long long count;
};

void found(Findings* f, const char* where, const char* what) {
  if (f->count++ < STATION_CHECK_PROBLEMS) f->each({where, what}, f->context);
}

// A table whose rows cannot all be read: what SQLite said, where.
void unreadable(Station* s, Findings* f, const char* where) {
  char what[400];
  std::snprintf(what, sizeof what, "its rows cannot all be read: %s",
                said(s->db).text);
  found(f, where, what);
}

// The tables, indexes and triggers as this vorn makes them: those of a
// station made anew in memory, to hold the file's against.
constexpr char SCHEMA[] =
    "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_schema"
    " ORDER BY type, name";

// Each entry of the schema as "type name\ttable\tsql".
struct SchemaEntry {
  char name[160];
  char* text;
};

void check_schema(Station* s, Findings* f) {
  sqlite3* model = nullptr;
  bool made = sqlite3_open_v2(":memory:", &model,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY,
                              nullptr) == SQLITE_OK;
  for (int v = 0; made && v < STATION_SCHEMA; ++v)
    made = sqlite3_exec(model, MIGRATIONS[v], nullptr, nullptr, nullptr) ==
           SQLITE_OK;
  if (!made) {
    sqlite3_close(model);
    found(f, "the schema", "this vorn could not make its own to compare");
    return;
  }
  // Reads both schemas in one order and walks them side by side.
  sqlite3_stmt* ours = nullptr;
  sqlite3_stmt* theirs = nullptr;
  sqlite3_prepare_v2(model, SCHEMA, -1, &ours, nullptr);
  if (sqlite3_prepare_v2(s->db, SCHEMA, -1, &theirs, nullptr) != SQLITE_OK) {
    sqlite3_finalize(ours);
    sqlite3_close(model);
    unreadable(s, f, "the schema");
    return;
  }
  // Another program's names are any bytes: plain text only.
  auto key = [](sqlite3_stmt* st, char* text, std::size_t size) {
    char type[32];
    char name[160];
    plain_text(sqlite3_column_text(st, 0), type, sizeof type);
    plain_text(sqlite3_column_text(st, 1), name, sizeof name);
    std::snprintf(text, size, "%s %s", type, name);
  };
  // The same SQL whatever its case and blanks: the vorns before wrote the
  // same schema in other words (BEFORE UPDATE, BEFORE update).
  auto same = [](sqlite3_stmt* a, sqlite3_stmt* b) {
    for (int c = 2; c < 4; ++c) {
      const unsigned char* x = sqlite3_column_text(a, c);
      const unsigned char* y = sqlite3_column_text(b, c);
      if (x == nullptr || y == nullptr) return x == y;
      for (;;) {
        while (*x != 0 && std::isspace(*x) != 0) ++x;
        while (*y != 0 && std::isspace(*y) != 0) ++y;
        if (std::tolower(*x) != std::tolower(*y)) return false;
        if (*x == 0) break;
        ++x;
        ++y;
      }
    }
    return true;
  };
  int a = sqlite3_step(ours);
  int b = sqlite3_step(theirs);
  char where[200];
  char other[200];
  while (a == SQLITE_ROW || b == SQLITE_ROW) {
    if (a == SQLITE_ROW) key(ours, where, sizeof where);
    if (b == SQLITE_ROW) key(theirs, other, sizeof other);
    int order = a != SQLITE_ROW   ? 1
                : b != SQLITE_ROW ? -1
                                  : std::strcmp(where, other);
    if (order < 0) {
      found(f, where, "is missing");
      a = sqlite3_step(ours);
    } else if (order > 0) {
      found(f, other, "is not one that vorn makes");
      b = sqlite3_step(theirs);
    } else {
      if (!same(ours, theirs)) found(f, where, "is not as vorn makes it");
      a = sqlite3_step(ours);
      b = sqlite3_step(theirs);
    }
  }
  if (b != SQLITE_DONE) unreadable(s, f, "the schema");
  sqlite3_finalize(ours);
  sqlite3_finalize(theirs);
  sqlite3_close(model);
}

// SQLite's own look at the file: its pages, records and indexes.
void check_file(Station* s, Findings* f) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(s->db, "PRAGMA integrity_check(100)", -1, &st,
                         nullptr) != SQLITE_OK) {
    unreadable(s, f, "the file");
    return;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* told = sqlite3_column_text(st, 0);
    if (told == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(told), "ok") == 0)
      continue;
    // Its words may quote names from the damaged schema: plain text only.
    char plain[512];
    plain_text(told, plain, sizeof plain);
    found(f, "the file", plain);
  }
  if (rc != SQLITE_DONE) unreadable(s, f, "the file");
  sqlite3_finalize(st);
}

// Runs sql and hands each row to check, which reports what it finds; a
// table that cannot be read is reported once.
template <typename Check>
void check_rows(Station* s, Findings* f, const char* where, const char* sql,
                Check check) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(s->db, sql, -1, &st, nullptr) != SQLITE_OK) {
    unreadable(s, f, where);
    return;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) check(st);
  if (rc != SQLITE_DONE) unreadable(s, f, where);
  sqlite3_finalize(st);
}

void check_tables(Station* s, Findings* f) {
  StationBanks banks = {};
  check_rows(s, f, "banks", BANKS, [&](sqlite3_stmt* st) {
    const char* where = nullptr;
    const char* what = read_bank_row(st, false, &banks, &where);
    if (what != nullptr) found(f, where, what);
  });
  int prices = 0;
  check_rows(s, f, "price list", PRICES, [&](sqlite3_stmt* st) {
    Prices p;
    const char* what = read_prices_row(st, false, &p);
    if (what == nullptr && ++prices > 1) what = "it holds more than one row";
    if (what != nullptr) found(f, "price list", what);
  });
  check_rows(s, f, "register of cylinders", ALL_CYLINDERS,
             [&](sqlite3_stmt* st) {
               StationCylinder c;
               char where[STATION_TEXT_BYTES + 16];
               const char* what = read_cylinder(st, false, &c, where);
               if (what != nullptr) found(f, where, what);
             });
  // The log as a JSON listing reads it, every row and record, and each
  // sheet as log N shows it.
  long long fills = 0;
  check_rows(s, f, "log", LOG_CHECKED, [&](sqlite3_stmt* st) {
    LogRow row;
    long long id = sqlite3_column_int64(st, F_ID);
    const char* what = read_fill(st, true, true, &row);
    if (what == nullptr && id == fills) what = "it is voided more than once";
    fills = id;
    if (what != nullptr) found(f, fill_name(id).text, what);
  });
  check_rows(s, f, "log",
             "SELECT f.id, f.cylinder FROM fills AS f WHERE NOT EXISTS"
             " (SELECT 1 FROM cylinders WHERE serial = f.cylinder)",
             [&](sqlite3_stmt* st) {
               found(f, fill_name(sqlite3_column_int64(st, 0)).text,
                     "its cylinder is not in the register");
             });
  // Every analysis, not only the latest of each fill that the log lists.
  check_rows(
      s, f, "analyses",
      "SELECT a.id, a.o2, a.he, a.analyst, a.time, typeof(a.fill),"
      " (SELECT count(*) FROM fills WHERE id = a.fill) FROM analyses AS a",
      [&](sqlite3_stmt* st) {
        char where[48];
        std::snprintf(where, sizeof where, "analysis %lld",
                      sqlite3_column_int64(st, 0));
        double o2 = 0;
        double he = 0;
        const char* by = nullptr;
        const char* what = nullptr;
        if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) {
          what = "it has no number";
        } else if (!number_in(st, 1, 0, 100, &o2) ||
                   !number_in(st, 2, 0, 100, &he) || o2 + he > 100 + 1e-9) {
          what = "it is no mix";
        } else if (!null_or_name(st, 3, &by)) {
          what = "its analyst is not a name";
        } else if (!is_stored_time(stored_text(st, 4))) {
          what = "its time is not a time";
        } else if (sqlite3_column_int(st, 6) != 1) {
          what = "its fill is not in the log";
        }
        if (what != nullptr) found(f, where, what);
      });
  check_rows(s, f, "voids",
             "SELECT v.id, v.name, v.reason, v.time,"
             " (SELECT count(*) FROM fills WHERE id = v.fill) FROM voids AS v",
             [&](sqlite3_stmt* st) {
               char where[48];
               std::snprintf(where, sizeof where, "void %lld",
                             sqlite3_column_int64(st, 0));
               const char* what = nullptr;
               if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) {
                 what = "it has no number";
               } else if (!is_stored_name(stored_text(st, 1))) {
                 what = "its name is not a name";
               } else if (!is_stored_reason(stored_text(st, 2))) {
                 what = "its reason is not text";
               } else if (!is_stored_time(stored_text(st, 3))) {
                 what = "its time is not a time";
               } else if (sqlite3_column_int(st, 4) != 1) {
                 what = "its fill is not in the log";
               }
               if (what != nullptr) found(f, where, what);
             });
}

}  // namespace

bool station_exists(const Station* s) { return s->db != nullptr; }

int station_check(Station* s, void (*each)(const StationProblem&, void*),
                  void* context, long long* count, StationWhy* why) {
  *count = 0;
  why->text[0] = '\0';
  why->damaged = false;
  if (s->db == nullptr) return 0;  // nothing kept yet, nothing damaged
  Findings f = {each, context, 0};
  check_file(s, &f);
  check_schema(s, &f);
  check_tables(s, &f);
  *count = f.count;
  return 0;
}
