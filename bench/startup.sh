#!/usr/bin/env bash
# Counts the instructions of whole runs of vorn against one run of /bin/true,
# all under callgrind, prints the counts and their ratios, and fails when a
# ratio is above its bound: an ideal-gas plan with a bleed-down, a real-gas
# top-off and a real-gas plan with a long bleed-down, among others.  Then
# the fill station against the sqlite3 shell, on a station of 20,000 fills:
# a logged fill against the shell's one INSERT (at most 0.5), the log as
# CSV against the shell printing as many rows of a table as wide as vorn's
# CSV (at most 1.0), the log as JSON against the shell selecting the same
# rows as JSON (at most 1.0), and the last day's fills against the whole
# listing (at most 0.05).  Instruction counts do
# not depend on how busy the machine is; they do depend on the size of the
# environment, which the C library's start-up reads variable by variable,
# so every run gets the same small one.  With hyperfine installed it also
# times them side by side.
#
# vorn is one static PIE with SQLite linked in: relocating SQLite's tables
# of pointers adds about a fifth of /bin/true to every run, which the
# bounds of the plain plans allow for.
#
# usage: bench/startup.sh [path/to/vorn]   (default: build/vorn)
set -euo pipefail

vorn=${1:-build/vorn}
command -v valgrind >/dev/null || { echo "startup.sh: needs valgrind" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "startup.sh: needs sqlite3" >&2; exit 2; }
[ -x "$vorn" ] || { echo "startup.sh: no program at $vorn" >&2; exit 2; }

# Each run: its bound as a multiple of /bin/true, then its arguments.  A
# refusal with its reason and nearest mix searches the mixes around the
# target; a fill with banks follows each bank cylinder in the equation of
# state and prints some forty numbers of JSON.  A real stick plan solves
# the target's and the start's densities once each and follows its one or
# two steps in the equation of state, for the sheet.  The
# real-gas plan follows up to four whole-reading plans in the equation of
# state to print the one that lands closest, two evaluations per step, and
# solves four densities on the way to its bleed-down: some forty
# evaluations of the equation, half of the run.  Most of the rest is the C
# library's start-up, half of that the static PIE's relocations.  The best
# mix for a dive solves one density for each whole percent of helium from
# what the END asks for up to what the density allows, then the mix's own,
# and a choice among standard gases one for each gas.  Oxygen first chooses
# its readings as the usual order does, and costs what a real plan does.  A
# station without a booster that cannot make a fill plans it again some ten
# times, halving the pressures the banks might fill, and once oxygen first.
runs=(
  "0.65 18/45@200 10/70@150"
  "0.70 -r -t 200 21/35@150"
  "1.0 -r 18/45@300 10/70@300"
  "20 -v -r 32/0@232 18/45@100"
  "3.2 --json -r --volume=2x12 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60"
  "1.7 -v -r --stick 21/35@232"
  "1.7 -v -r --stick=nitrox 18/45@232 18/45@50"
  "1.0 best 60"
  "1.0 --standard=21/35,18/45,15/55,12/65,10/70 best 75"
  "1.0 -r --o2-first 18/45@232 21/35@80"
  "20 -r --no-booster --volume=2x12 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60"
)

# A refusal exits 255, which is what it should do; only the count matters.
count() {
  { env -i PATH=/usr/bin:/bin LANG=C valgrind --tool=callgrind \
      --callgrind-out-file=/dev/null "$@" 2>&1 \
      >/dev/null || true; } |
    awk '/Collected :/ { n += $NF } END { print n }'
}

# Prints a ratio and fails the run when it is above its bound.
judge() {
  local what=$1 n=$2 base=$3 bound=$4 against=$5
  ratio=$(awk -v a="$n" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
  echo "$what: $n instructions, ratio $ratio to $against (at most $bound)"
  if awk -v r="$ratio" -v b="$bound" 'BEGIN { exit !(r > b) }'; then
    echo "$what costs more than $bound times $against"
    failed=1
  fi
}

true_count=$(count /bin/true)
echo "/bin/true: $true_count instructions"
failed=0
for run in "${runs[@]}"; do
  read -r bound args <<<"$run"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  judge "vorn $args" "$(count "$vorn" $args)" "$true_count" "$bound" /bin/true
done

# A station of 20,000 fills, a year of a busy shop: one logged by vorn,
# copied by the shell over 365 days, 55 a day.  Listings read their rows in
# order from the log's indexes and sort nothing; a listing of the last day
# reads that day's rows alone.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
station=$work/station.db
at() { env -i PATH=/usr/bin:/bin LANG=C "$vorn" --station="$station" "$@" >/dev/null; }
at bank he 50@300,50@300,50@300,50@300
at bank o2 50@300,50@300
at price 0.01/0.05
at --volume=12 --working=300 --owner=Ann cylinder A1
at --cylinder=A1 --log --blender=Bob --date=2026-01-01 18/45@200
columns="time, cylinder, owner, blender, model, unit, target, start,
  result_o2, result_he, pressure, mod_14, mod_16, helium_l, oxygen_l, top_l,
  cost, record, sheet"
sqlite3 "$station" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1
  FROM n WHERE i < 19999) INSERT INTO fills (date, $columns)
  SELECT date('2026-01-01', '+' || (i / 55) || ' days'), $columns
  FROM fills, n"
last=$(sqlite3 "$station" "SELECT max(date) FROM fills")
cp "$station" "$work/insert.db"
cp "$station" "$work/csv.db"
# The CSV's 27 columns, as a table of their own: the log's, then the bill's
# and the void's.
sqlite3 "$work/csv.db" "CREATE TABLE flat AS SELECT id, date, cylinder, owner,
  blender, model, unit, target, start, result_o2, result_he, pressure, mod_14,
  mod_16, NULL AS analysed_o2, NULL AS analysed_he, NULL AS analysed_by, time,
  NULL AS analysed_time, NULL AS analysed_mod_1_4, NULL AS analysed_mod_1_6,
  helium_l, oxygen_l, top_l, cost, NULL AS void_by, NULL AS void_why
  FROM fills"
judge "vorn --csv log (20,000 fills)" \
  "$(count "$vorn" --station="$station" --csv log)" \
  "$(count sqlite3 -csv -header "$work/csv.db" "SELECT * FROM flat")" 1.0 \
  "sqlite3 -csv printing 20,000 rows"
whole=$(count "$vorn" --station="$station" --json log)
judge "vorn --json log (20,000 fills)" "$whole" \
  "$(count sqlite3 -json "$station" "SELECT id, date, time, cylinder, owner,
      blender, record FROM fills ORDER BY date, id")" 1.0 \
  "sqlite3 -json selecting them"
judge "vorn --json --since=$last log (the last day's fills)" \
  "$(count "$vorn" --station="$station" --json --since="$last" log)" \
  "$whole" 0.05 "the whole listing"
# A fill of today, which draws on the banks and sets them: one dated before
# today is a past fill, which leaves them.
judge "vorn --log (a fill logged)" \
  "$(count "$vorn" --station="$station" --cylinder=A1 --log --blender=Eve \
      18/45@200)" \
  "$(count sqlite3 "$work/insert.db" "INSERT INTO fills (date, $columns)
      SELECT date, $columns FROM fills WHERE id = 1")" 0.5 \
  "sqlite3 running one INSERT"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 "$vorn 18/45@200 10/70@150" \
    "$vorn -r -t 200 21/35@150" "$vorn -r 18/45@300 10/70@300" /bin/true
fi
exit "$failed"
