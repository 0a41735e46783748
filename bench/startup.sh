#!/usr/bin/env bash
# Counts the instructions of one whole run of vorn on a real plan against one
# run of /bin/true, both under callgrind, and prints the two and their ratio.
# Instruction counts do not depend on how busy the machine is.  With
# hyperfine installed it also times both side by side.
#
# usage: bench/startup.sh [path/to/vorn]   (default: build/vorn)
set -euo pipefail

vorn=${1:-build/vorn}
args=(18/45@200 10/70@150)
command -v valgrind >/dev/null || { echo "startup.sh: needs valgrind" >&2; exit 2; }
[ -x "$vorn" ] || { echo "startup.sh: no program at $vorn" >&2; exit 2; }

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

vorn_count=$(count "$vorn" "${args[@]}")
true_count=$(count /bin/true)
echo "vorn ${args[*]}: $vorn_count instructions"
echo "/bin/true: $true_count instructions"
ratio=$(awk -v a="$vorn_count" -v b="$true_count" 'BEGIN { printf "%.2f", a / b }')
echo "ratio: $ratio"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 "$vorn ${args[*]}" /bin/true
fi

# Fail when a run costs more than starting /bin/true.
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.0) }'
