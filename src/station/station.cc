#include "station/station.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// Version 2 makes serials one whatever their case (K1 is k1), keeps the
// free gas and cost of each fill beside its record for the bill (taken from
// the records of the fills logged before), adds the voids and the price of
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

    "CREATE TABLE cylinders_v2 ("
    " serial TEXT PRIMARY KEY COLLATE NOCASE,"
    " litres REAL NOT NULL,"
    " working REAL, working_unit TEXT CHECK (working_unit IN ('bar', 'psi')),"
    " test_due TEXT, inspect_due TEXT, owner TEXT);"
    "INSERT INTO cylinders_v2 SELECT serial, litres, working, working_unit,"
    " test_due, inspect_due, owner FROM cylinders;"
    "DROP TABLE cylinders;"
    "ALTER TABLE cylinders_v2 RENAME TO cylinders;"
    "CREATE TABLE fills_v2 ("
    " id INTEGER PRIMARY KEY,"
    " date TEXT NOT NULL, time TEXT NOT NULL,"
    " cylinder TEXT NOT NULL COLLATE NOCASE, owner TEXT,"
    " blender TEXT NOT NULL,"
    " model TEXT NOT NULL, unit TEXT NOT NULL, target TEXT NOT NULL,"
    " start TEXT NOT NULL, result_o2 REAL NOT NULL, result_he REAL NOT NULL,"
    " pressure REAL NOT NULL, mod_14 REAL, mod_16 REAL,"
    " helium_l REAL, oxygen_l REAL, top_l REAL, cost REAL,"
    " record TEXT NOT NULL);"
    "INSERT INTO fills_v2 SELECT id, date, time, cylinder, owner, blender,"
    " model, unit, target, start, result_o2, result_he, pressure, mod_14,"
    " mod_16, " FREE_GAS_LITRES("helium") ", " FREE_GAS_LITRES(
        "oxygen") ", " FREE_GAS_LITRES("top") ","
    " CASE WHEN json_valid(record) AND json_type(record, '$.cost.total')"
    " IN ('integer', 'real') THEN json_extract(record, '$.cost.total') END,"
    " record FROM fills;"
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
}

void say(StationWhy* why, const char* text) {
  std::snprintf(why->text, sizeof why->text, "%s", text);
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

// Why SQLite refused, in the station's words.
int fail(const Station* s, StationWhy* why, const char* doing) {
  char path[256];
  quote_path(s->path, path);
  if (s->db == nullptr) {
    say(why, "the station %s does not exist yet", path);
    return -1;
  }
  int code = sqlite3_errcode(s->db);
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    say(why,
        "the station %s is busy: another command held it for more than %d s",
        path, BUSY_MILLISECONDS / 1000);
  } else if (code == SQLITE_READONLY) {
    say(why, "the station %s is read-only: nothing was written", path);
  } else {
    say(why, "the station %s could not %s: %s", path, doing,
        sqlite3_errmsg(s->db));
  }
  return -1;
}

// A row that this vorn cannot have written.
int corrupt(const Station* s, StationWhy* why) {
  char path[256];
  quote_path(s->path, path);
  say(why, "the station %s holds a bank that cannot be read", path);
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
    if (stmt == nullptr) return;
    sqlite3_reset(stmt);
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

const char* column_text(const Statement& st, int at) {
  return reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, at));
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

bool read_cylinders(const char* text, const char* unit, bool psi,
                    BankCylinder* bank, int* count) {
  *count = 0;
  if (text == nullptr) return false;
  const char* p = text;
  while (*p != '\0') {
    if (*count == MAX_BANKS) return false;
    char* end = nullptr;
    double litres = std::strtod(p, &end);
    if (end == p || *end != '@') return false;
    p = end + 1;
    double reading = std::strtod(p, &end);
    if (end == p || (*end != ',' && *end != '\0')) return false;
    bank[(*count)++] = {litres, pressure_in(reading, unit, psi)};
    p = *end == ',' ? end + 1 : end;
  }
  return true;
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
int migrate(Station* s, StationWhy* why) {
  // A station made before its schema may still keep a rollback journal;
  // the write-ahead journal is what lets readers and a writer work at once.
  // Only the first command to come finds it otherwise.
  exec(s, "PRAGMA journal_mode = WAL");
  if (!exec(s, "BEGIN IMMEDIATE")) return fail(s, why, "be migrated");
  Statement version;
  if (!prepare(s, "PRAGMA user_version", &version) ||
      sqlite3_step(version.stmt) != SQLITE_ROW) {
    exec(s, "ROLLBACK");
    return fail(s, why, "be migrated");
  }
  int from = sqlite3_column_int(version.stmt, 0);
  sqlite3_reset(version.stmt);
  for (int v = from; v < STATION_SCHEMA; ++v) {
    if (!exec(s, MIGRATIONS[v])) {
      int rc = fail(s, why, "be migrated");
      exec(s, "ROLLBACK");
      return rc;
    }
  }
  char set[64];
  std::snprintf(set, sizeof set, "PRAGMA user_version = %d", STATION_SCHEMA);
  if (!exec(s, set) || !exec(s, "COMMIT")) {
    int rc = fail(s, why, "be migrated");
    exec(s, "ROLLBACK");
    return rc;
  }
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
  return migrate(s, why);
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

// A new station is made whole beside its place and then linked into it, so
// that no command ever sees a station half made, and one that another
// command made first is kept (link never replaces a file).
int create_station(const char* path, const char* quoted, StationWhy* why) {
  char folder[4096];
  folder_of(path, folder, sizeof folder);
  if (make_folders(folder) != 0) {
    say(why, "the station %s cannot be made: its folder: %s", quoted,
        std::strerror(errno));
    return -1;
  }
  char fresh[4096 + 32];
  std::snprintf(fresh, sizeof fresh, "%s.new-%ld", path,
                static_cast<long>(getpid()));
  unlink(fresh);  // left by a command of the same number that was killed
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
    made = migrate(&s, why);
  } else {
    fail(&s, why, "be made");
  }
  finalize_all(&s);
  sqlite3_close(s.db);
  if (made == 0 && link(fresh, path) != 0 && errno != EEXIST) {
    say(why, "the station %s cannot be made: %s", quoted, std::strerror(errno));
    made = -1;
  }
  unlink(fresh);
  if (made == 0) sync_folder(folder);
  return made;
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

int open_existing(Station* s, StationAccess access, const char* quoted,
                  StationWhy* why) {
  if (check_header(s->path, quoted, why) != 0) return -1;
  char folder[4096];
  folder_of(s->path, folder, sizeof folder);
  bool writable = can_write(s->path) && can_write(folder);
  if (!writable && access != STATION_READ) {
    say(why, "the station %s is read-only: nothing was written", quoted);
    return -1;
  }
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_URI;
  bool immutable = false;
  if (writable) {
    flags |= SQLITE_OPEN_READWRITE;
  } else {
    // A copy on a backup medium, or another user's file: SQLite cannot make
    // the journal's index beside it.  With no journal there, nothing can be
    // writing it, and it is read as an immutable file.
    flags |= SQLITE_OPEN_READONLY;
    char wal[4096 + 8];
    char shm[4096 + 8];
    std::snprintf(wal, sizeof wal, "%s-wal", s->path);
    std::snprintf(shm, sizeof shm, "%s-shm", s->path);
    immutable = !exists(wal) && !exists(shm);
  }
  char uri[3 * 4096 + 32];
  sqlite_uri(s->path, immutable, uri, sizeof uri);
  if (sqlite3_open_v2(uri, &s->db, flags, nullptr) != SQLITE_OK)
    return fail(s, why, "be opened");
  // Until the file is known to be a station of this vorn's schema or an
  // older one, closing it must not write its journal back into it: the
  // journal of a newer vorn, or of another program, is left as it is.
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(s->db, BUSY_MILLISECONDS);
  if (writable && !exec(s, "PRAGMA synchronous = FULL"))
    return fail(s, why, "be opened");
  // The header may lag behind a journal not yet written back: the version
  // SQLite reads is the one that counts.
  int application = 0;
  int version = 0;
  if (!pragma_int(s, "PRAGMA application_id", &application) ||
      !pragma_int(s, "PRAGMA user_version", &version))
    return fail(s, why, "be read");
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
    return writable ? migrate(s, why) : migrate_a_copy(s, why);
  return 0;
}

// True when every character of text is a whole UTF-8 sequence of its
// shortest form, no surrogate and at most U+10FFFF; counts them in *count.
bool utf8_characters(const unsigned char* p, int* count, bool* control) {
  *count = 0;
  *control = false;
  while (*p != 0) {
    unsigned c = *p;
    int more = 0;
    unsigned code = 0;
    if (c < 0x80) {
      code = c;
    } else if (c >= 0xc2 && c <= 0xdf) {
      more = 1;
      code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2;
      code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    ++p;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xc0) != 0x80) return false;
      code = (code << 6) | (*p & 0x3f);
    }
    constexpr unsigned SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[more] || code > 0x10ffff ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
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
    *station = s;  // nothing logged yet: everything reads as empty
    return 0;
  }
  if (!present && create_station(path, quoted, why) != 0) {
    delete s;
    return -1;
  }
  if (open_existing(s, access, quoted, why) != 0) {
    station_close(s);
    return -1;
  }
  *station = s;
  return 0;
}

void station_close(Station* s) {
  if (s == nullptr) return;
  if (s->in_transaction) exec(s, "ROLLBACK");
  finalize_all(s);
  sqlite3_close(s->db);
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

int station_banks(Station* s, bool psi, StationBanks* banks, StationWhy* why) {
  *banks = {};
  banks->top_gas = AIR;
  if (s->db == nullptr) return 0;
  Statement st;
  if (!prepare(s, "SELECT gas, cylinders, unit, o2, he FROM banks", &st))
    return fail(s, why, "be read");
  int rc;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    int gas = sqlite3_column_int(st.stmt, 0);
    if (gas < 0 || gas >= STEP_GASES) continue;
    const char* unit = column_text(st, 2);
    if (!read_cylinders(column_text(st, 1), unit != nullptr ? unit : "bar", psi,
                        banks->bank[gas], &banks->count[gas]))
      return corrupt(s, why);
    if (gas == STEP_TOP && sqlite3_column_type(st.stmt, 3) != SQLITE_NULL)
      banks->top_gas = {sqlite3_column_double(st.stmt, 3),
                        sqlite3_column_double(st.stmt, 4), 0};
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

int station_prices(Station* s, bool psi, bool* has, Prices* prices,
                   StationWhy* why) {
  *has = false;
  *prices = {0, 0, 0};
  if (s->db == nullptr) return 0;
  Statement st;
  if (!prepare(s, "SELECT o2, he, top, unit FROM prices", &st))
    return fail(s, why, "be read");
  int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return fail(s, why, "be read");
  const char* unit = column_text(st, 3);
  prices->o2 = price_in(sqlite3_column_double(st.stmt, 0), unit, psi);
  prices->he = price_in(sqlite3_column_double(st.stmt, 1), unit, psi);
  prices->top = price_in(sqlite3_column_double(st.stmt, 2), unit, psi);
  *has = true;
  return 0;
}

int station_set_prices(Station* s, Prices prices, bool psi, StationWhy* why) {
  Statement st;
  if (!prepare(s,
               "INSERT OR REPLACE INTO prices (id, o2, he, top, unit)"
               " VALUES (1, ?1, ?2, ?3, ?4)",
               &st))
    return fail(s, why, "be written");
  sqlite3_bind_double(st.stmt, 1, prices.o2);
  sqlite3_bind_double(st.stmt, 2, prices.he);
  sqlite3_bind_double(st.stmt, 3, prices.top);
  bind_text(&st, 4, unit_name(psi));
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  return 0;
}

namespace {

#define CYLINDER_COLUMNS                                                 \
  "SELECT serial, litres, working, working_unit, test_due, inspect_due," \
  " owner FROM cylinders"
constexpr char ONE_CYLINDER[] = CYLINDER_COLUMNS " WHERE serial = ?1";
// Listed in the order of their bytes, as before serials were one whatever
// their case.
constexpr char ALL_CYLINDERS[] =
    CYLINDER_COLUMNS " ORDER BY serial COLLATE BINARY";
#undef CYLINDER_COLUMNS

void read_cylinder(const Statement& st, bool psi, StationCylinder* c) {
  copy_text(column_text(st, 0), c->serial, sizeof c->serial);
  c->litres = sqlite3_column_double(st.stmt, 1);
  c->has_working = sqlite3_column_type(st.stmt, 2) != SQLITE_NULL;
  c->working = 0;
  if (c->has_working) {
    const char* unit = column_text(st, 3);
    c->working = pressure_in(sqlite3_column_double(st.stmt, 2),
                             unit != nullptr ? unit : "bar", psi);
  }
  copy_text(column_text(st, 4), c->test_due, sizeof c->test_due);
  copy_text(column_text(st, 5), c->inspect_due, sizeof c->inspect_due);
  copy_text(column_text(st, 6), c->owner, sizeof c->owner);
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
  read_cylinder(st, psi, cylinder);
  return 0;
}

int station_put_cylinder(Station* s, const char* serial,
                         const CylinderChange& change, StationWhy* why) {
  Statement find;
  if (!prepare(s, "SELECT 1 FROM cylinders WHERE serial = ?1", &find))
    return fail(s, why, "be read");
  bind_text(&find, 1, serial);
  int rc = sqlite3_step(find.stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(s, why, "be read");
  bool known = rc == SQLITE_ROW;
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
    read_cylinder(st, psi, &cylinder);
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
               " mod_14, mod_16, helium_l, oxygen_l, top_l, cost, record)"
               " SELECT ?1, ?2, serial, owner, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
               " ?11, ?12, ?13, ?15, ?16, ?17, ?18, ?14 FROM cylinders"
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
  if (sqlite3_step(st.stmt) != SQLITE_DONE) return fail(s, why, "be written");
  if (sqlite3_changes(s->db) != 1) {
    say(why, "the cylinder of the fill is not registered");
    return -1;
  }
  *id = sqlite3_last_insert_rowid(s->db);
  return 0;
}

namespace {

// The log's rows, with each fill's record or without it (a CSV or a
// plain listing needs none of it).
#define LOG_COLUMNS                                                 \
  "SELECT f.id, f.date, f.time, f.cylinder, f.owner, f.blender,"    \
  " f.model, f.unit, f.target, f.start, f.result_o2, f.result_he,"  \
  " f.pressure, f.mod_14, f.mod_16, a.o2, a.he, a.analyst, a.time," \
  " f.helium_l, f.oxygen_l, f.top_l, f.cost, v.name, v.reason, v.time"
#define LOG_ROWS                                       \
  " FROM fills AS f LEFT JOIN analyses AS a ON a.id =" \
  " (SELECT max(id) FROM analyses WHERE fill = f.id)"  \
  " LEFT JOIN voids AS v ON v.fill = f.id"             \
  " WHERE (?1 IS NULL OR f.date >= ?1)"                \
  " AND (?2 IS NULL OR f.cylinder = ?2)"               \
  " ORDER BY f.date, f.id"
constexpr char LOG_WITH_RECORDS[] = LOG_COLUMNS ", f.record" LOG_ROWS;
constexpr char LOG_WITHOUT_RECORDS[] = LOG_COLUMNS LOG_ROWS;
#undef LOG_COLUMNS
#undef LOG_ROWS

}  // namespace

int station_each_fill(Station* s, LogQuery q,
                      void (*each)(const LogRow&, void*), void* context,
                      StationWhy* why) {
  if (s->db == nullptr) return 0;
  const char* sql = q.with_record ? LOG_WITH_RECORDS : LOG_WITHOUT_RECORDS;
  Statement st;
  if (!prepare(s, sql, &st)) return fail(s, why, "be read");
  bind_text(&st, 1, q.since);
  bind_text(&st, 2, q.cylinder);
  int rc;
  LogRow row;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    sqlite3_stmt* r = st.stmt;
    row.id = sqlite3_column_int64(r, 0);
    row.date = column_text(st, 1);
    row.time = column_text(st, 2);
    row.cylinder = column_text(st, 3);
    row.owner = column_text(st, 4);
    row.blender = column_text(st, 5);
    row.model = column_text(st, 6);
    row.unit = column_text(st, 7);
    row.target = column_text(st, 8);
    row.start = column_text(st, 9);
    row.result_o2 = sqlite3_column_double(r, 10);
    row.result_he = sqlite3_column_double(r, 11);
    row.pressure = sqlite3_column_double(r, 12);
    row.has_mod = sqlite3_column_type(r, 13) != SQLITE_NULL;
    row.mod_14 = sqlite3_column_double(r, 13);
    row.mod_16 = sqlite3_column_double(r, 14);
    row.analysed = sqlite3_column_type(r, 15) != SQLITE_NULL;
    row.analysed_o2 = sqlite3_column_double(r, 15);
    row.analysed_he = sqlite3_column_double(r, 16);
    row.analysed_by = column_text(st, 17);
    row.analysed_time = column_text(st, 18);
    row.has_gas = sqlite3_column_type(r, 19) != SQLITE_NULL;
    row.helium_l = sqlite3_column_double(r, 19);
    row.oxygen_l = sqlite3_column_double(r, 20);
    row.top_l = sqlite3_column_double(r, 21);
    row.has_cost = sqlite3_column_type(r, 22) != SQLITE_NULL;
    row.cost = sqlite3_column_double(r, 22);
    row.voided = sqlite3_column_type(r, 23) != SQLITE_NULL;
    row.void_by = column_text(st, 23);
    row.void_why = column_text(st, 24);
    row.void_time = column_text(st, 25);
    row.record = q.with_record ? column_text(st, 26) : nullptr;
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
  *o2 = sqlite3_column_double(st.stmt, 0);
  *he = sqlite3_column_double(st.stmt, 1);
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
