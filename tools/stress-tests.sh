#!/usr/bin/env bash
# Runs the tests that draw under Xvfb (ctest label "display") ROUNDS times on
# two processor cores of the CPU set it is started in (the first two), while
# busy loops that this script starts and ends keep the other cores of that set
# busy (in a set of two cores, one loop runs beside the tests). Prints each
# round's time, the failures per test and the load average during the run;
# exits 1 when any test failed. Run it inside `taskset -c LIST` to keep it to
# those cores.
#
#   tools/stress-tests.sh [ROUNDS] [BUILD_DIR]     (defaults: 1, build-test)
#
# BUILD_DIR must already be built (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-1}
build=${2:-build-test}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [ROUNDS] [BUILD_DIR]" >&2
  exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "$build is no build directory; build first (cmake -S . -B $build ...)" >&2
  exit 2
fi
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }
# The cores this script may run on ("0-3,6,8-9"), one by one.
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
set_cores=()
for range in ${allowed//,/ }; do
  first=${range%-*}
  last=${range#*-}
  for ((core = first; core <= last; core++)); do
    set_cores+=("$core")
  done
done
cores=${#set_cores[@]}
if [ "$cores" -lt 2 ]; then
  echo "two processor cores are needed, the CPU set ($allowed) has $cores" >&2
  exit 2
fi
test_cores="${set_cores[0]},${set_cores[1]}"

scratch=$(mktemp -d)
load_pids=()
sampler_pid=""
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
  if [ -n "$sampler_pid" ]; then
    kill "$sampler_pid" 2>/dev/null || true
    wait "$sampler_pid" 2>/dev/null || true
    sampler_pid=""
  fi
}
trap 'stop_load; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The load: one busy loop on each core of the set beyond the tests' two, or
# one beside the tests in a set of two. Those on the other cores run at the
# lowest priority: they share no core with the tests, and leave other work on
# the machine its turn.
busy() { exec nice -n "$2" taskset -c "$1" sh -c 'while :; do :; done'; }
if [ "$cores" -eq 2 ]; then
  busy "$test_cores" 0 &
  load_pids+=("$!")
else
  for core in "${set_cores[@]:2}"; do
    busy "$core" 19 &
    load_pids+=("$!")
  done
fi
# The one-minute load average, every five seconds.
(while :; do cut -d' ' -f1 /proc/loadavg; sleep 5; done) >"$scratch/load" &
sampler_pid=$!

tests=(env ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  taskset -c "$test_cores" ctest --test-dir "$build" --output-on-failure -L display)
echo "Drawing tests on cores $test_cores of the set $allowed, ${#load_pids[@]} busy loop(s) beside them, $rounds round(s)"
start=$SECONDS
for ((round = 1; round <= rounds; round++)); do
  began=$SECONDS
  "${tests[@]}" >"$scratch/round$round.log" 2>&1 || true
  # "  3/40 Test  #17: Suite.Name .....   Passed   12.34 sec" (or ***Failed,
  # ***Timeout, ***Exception: SegFault, ...): the name and the whole status
  # between the dots (and stars) and the time.
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$scratch/round$round.log" |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) +\.* *(\*\*\*)?(.*[^ ]) +[0-9.]+ sec.*/\1 \3/' \
      >>"$scratch/results"
  ran=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$scratch/round$round.log" || true)
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec' "$scratch/round$round.log" || true)
  failed=$((ran - passed))
  if [ "$ran" -eq 0 ]; then
    echo "round $round ran no test:" >&2
    tail -20 "$scratch/round$round.log" >&2
    exit 1
  fi
  echo "round $round: $((SECONDS - began)) s, $passed passed, $failed failed"
  if [ "$failed" -gt 0 ]; then
    mkdir -p "$build/stress-logs"
    cp "$scratch/round$round.log" "$build/stress-logs/round$round.log"
    echo "  its output: $build/stress-logs/round$round.log"
  fi
done
stop_load

total=$(wc -l <"$scratch/results")
failures=$(grep -vc ' Passed$' "$scratch/results" || true)
echo "$total runs of tests in $((SECONDS - start)) s: $((total - failures)) passed, $failures failed"
if [ "$failures" -gt 0 ]; then
  echo "failures per test:"
  grep -v ' Passed$' "$scratch/results" | sort | uniq -c | sed 's/^/  /'
fi
awk '{ sum += $1; if (NR == 1 || $1 < min) min = $1; if ($1 > max) max = $1 }
     END { if (NR) printf "load average (1 min) during the run: min %.2f, mean %.2f, max %.2f (%d samples)\n", min, sum / NR, max, NR }' \
  "$scratch/load"
[ "$failures" -eq 0 ]
