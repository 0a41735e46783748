#!/usr/bin/env bash
# Counts the instructions of whole runs of vorn against one run of /bin/true,
# all under callgrind, prints the counts and their ratios, and fails when a
# ratio is above its bound: an ideal-gas plan with a bleed-down, a real-gas
# top-off and a real-gas plan with a long bleed-down, among others.
# Instruction counts do
# not depend on how busy the machine is; they do depend on the size of the
# environment, which the C library's start-up reads variable by variable,
# so every run gets the same small one.  With hyperfine installed it also
# times them side by side.
#
# usage: bench/startup.sh [path/to/vorn]   (default: build/vorn)
set -euo pipefail

vorn=${1:-build/vorn}
command -v valgrind >/dev/null || { echo "startup.sh: needs valgrind" >&2; exit 2; }
[ -x "$vorn" ] || { echo "startup.sh: no program at $vorn" >&2; exit 2; }

# Each run: its bound as a multiple of /bin/true, then its arguments.  A
# refusal with its reason and nearest mix searches the mixes around the
# target; a fill with banks follows each bank cylinder in the equation of
# state and prints some forty numbers of JSON.  The
# real-gas plan follows up to four whole-reading plans in the equation of
# state to print the one that lands closest, two evaluations per step, and
# solves four densities on the way to its bleed-down: some forty
# evaluations of the equation, half of the run.  Most of the rest is the C
# library's start-up, half of that the static PIE's relocations.  Oxygen
# first chooses its readings the same way, and costs what a real plan does.
# A station without a booster that cannot make a fill plans it again some
# ten times, halving the pressures the banks might fill, and once oxygen
# first.
runs=(
  "0.50 18/45@200 10/70@150"
  "0.65 -r -t 200 21/35@150"
  "0.80 -r 18/45@300 10/70@300"
  "20 -v -r 32/0@232 18/45@100"
  "3.0 --json -r --volume=2x12 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60"
  "0.80 -r --o2-first 18/45@232 21/35@80"
  "20 -r --no-booster --volume=2x12 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60"
)

# A refusal exits 255, which is what it should do; only the count matters.
count() {
  { env -i PATH=/usr/bin:/bin LANG=C valgrind --tool=callgrind \
      --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null || true; } |
    awk '/Collected :/ { print $NF }'
}

true_count=$(count /bin/true)
echo "/bin/true: $true_count instructions"
failed=0
for run in "${runs[@]}"; do
  read -r bound args <<<"$run"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  n=$(count "$vorn" $args)
  ratio=$(awk -v a="$n" -v b="$true_count" 'BEGIN { printf "%.2f", a / b }')
  echo "vorn $args: $n instructions, ratio $ratio (at most $bound)"
  if awk -v r="$ratio" -v b="$bound" 'BEGIN { exit !(r > b) }'; then
    echo "vorn $args costs more than $bound times /bin/true"
    failed=1
  fi
done

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 "$vorn 18/45@200 10/70@150" \
    "$vorn -r -t 200 21/35@150" "$vorn -r 18/45@300 10/70@300" /bin/true
fi
exit "$failed"
