#!/usr/bin/env bash
# Installs what the build needs, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-packages.sh
# The ngircd package starts a system IRC server on port 6667 of every
# address; the tests run their own, so that one is stopped and kept off.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo systemctl disable --now ngircd.service >/dev/null 2>&1 || true
elif [ -x /etc/init.d/ngircd ] && [ -s /run/ngircd/ngircd.pid ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo /etc/init.d/ngircd stop >/dev/null 2>&1 || true
  $sudo update-rc.d ngircd disable >/dev/null 2>&1 || true
fi

build=build-test
cmake -S . -B "$build" -DFLOECLASH_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j"$(nproc)"

tests=(env ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$build" --output-on-failure)
# A whole game of computer players on the real server (label "e2e") takes
# minutes of real time but little processor time: it runs beside the fuzz
# runs and the other tests.
scratch=$(mktemp -d)
game_pid=""
trap '[ -z "$game_pid" ] || kill -- "-$game_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
setsid -w "${tests[@]}" -L e2e >"$scratch/game.log" 2>&1 &
game_pid=$!

# Fixed-seed libFuzzer runs (clang) that must find nothing: the replay reader,
# and the game program's replays (playback into the game view and joining;
# each run plays into a fresh view, so fewer runs than the reader's). Both run
# at once; new inputs go to scratch folders, not into the tree.
fuzz_build=build-fuzz
CXX=clang++ cmake -S . -B "$fuzz_build" -DFLOECLASH_LIBFUZZER=ON -DFLOECLASH_SANITIZE=ON -DFLOECLASH_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$fuzz_build" --target fuzz_replay_reader fuzz_replay_client -j"$(nproc)"
fuzz() { # <target> <runs> <options...>
  local target=$1 runs=$2
  shift 2
  mkdir "$scratch/$target"
  "$fuzz_build/fuzz/fuzz_$target" -runs="$runs" -seed=1 -max_len=65536 -artifact_prefix="$fuzz_build/" "$@" \
    "$scratch/$target" "fuzz/corpus/$target" >"$fuzz_build/fuzz_$target.log" 2>&1
}
fuzz replay_reader 2000000 -malloc_limit_mb=1 -dict=fuzz/replay_reader.dict &
reader_pid=$!
fuzz replay_client 30000 -malloc_limit_mb=64 &
client_pid=$!
for target in replay_reader replay_client; do
  pid=$reader_pid
  [ "$target" = replay_reader ] || pid=$client_pid
  if ! wait "$pid"; then
    cat "$fuzz_build/fuzz_$target.log"
    echo "The fuzz run of $target found a fault; the input is in $fuzz_build/" >&2
    exit 1
  fi
  echo "fuzz_$target: $(grep "^Done" "$fuzz_build/fuzz_$target.log")"
done

"${tests[@]}" -j"$(nproc)" -LE e2e
game_status=0
wait "$game_pid" || game_status=$?
game_pid=""
cat "$scratch/game.log"
exit "$game_status"
