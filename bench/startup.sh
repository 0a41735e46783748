#!/usr/bin/env bash
# Counts the instructions of whole runs of vorn against one run of /bin/true,
# all under callgrind, and prints the counts and their ratios: an ideal-gas
# plan with a bleed-down, which must cost no more than starting /bin/true,
# and a real-gas plan with a long bleed-down, which must cost at most three
# times as much.  Instruction counts do not depend on how busy the machine
# is.  With hyperfine installed it also times them side by side.
#
# usage: bench/startup.sh [path/to/vorn]   (default: build/vorn)
set -euo pipefail

vorn=${1:-build/vorn}
ideal=(18/45@200 10/70@150)
real=(-r 18/45@300 10/70@300)
command -v valgrind >/dev/null || { echo "startup.sh: needs valgrind" >&2; exit 2; }
[ -x "$vorn" ] || { echo "startup.sh: no program at $vorn" >&2; exit 2; }

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

true_count=$(count /bin/true)
ideal_count=$(count "$vorn" "${ideal[@]}")
real_count=$(count "$vorn" "${real[@]}")
ratio() { awk -v a="$1" -v b="$true_count" 'BEGIN { printf "%.2f", a / b }'; }
ideal_ratio=$(ratio "$ideal_count")
real_ratio=$(ratio "$real_count")
echo "/bin/true: $true_count instructions"
echo "vorn ${ideal[*]}: $ideal_count instructions, ratio $ideal_ratio"
echo "vorn ${real[*]}: $real_count instructions, ratio $real_ratio"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 "$vorn ${ideal[*]}" "$vorn ${real[*]}" /bin/true
fi

awk -v i="$ideal_ratio" -v r="$real_ratio" 'BEGIN {
  if (i > 1.0) { print "an ideal-gas run costs more than /bin/true"; exit 1 }
  if (r > 3.0) { print "a real-gas run costs more than 3 times /bin/true"; exit 1 }
}'
