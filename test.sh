#!/usr/bin/env bash
# Installs what the build needs, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libclanlib-dev
  libpng-dev zlib1g-dev libfreetype-dev fonts-dejavu-core espeak-ng libx11-dev
  xvfb libgl1-mesa-dri xdotool x11-apps imagemagick
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-test
cmake -S . -B "$build" -DFLOECLASH_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j"$(nproc)"

# The replay reader under libFuzzer (clang only): a fixed-seed run that must
# find nothing. New inputs go to a scratch folder, not into the tree.
fuzz_build=build-fuzz
CXX=clang++ cmake -S . -B "$fuzz_build" -DFLOECLASH_LIBFUZZER=ON -DFLOECLASH_SANITIZE=ON -DFLOECLASH_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$fuzz_build" --target fuzz_replay_reader fuzz_replay_client -j"$(nproc)"
fuzz_scratch=$(mktemp -d)
trap 'rm -rf "$fuzz_scratch"' EXIT
if ! "$fuzz_build/fuzz/fuzz_replay_reader" -runs=2000000 -seed=1 -malloc_limit_mb=1 -max_len=65536 \
  -dict=fuzz/replay_reader.dict -artifact_prefix="$fuzz_build/" "$fuzz_scratch" fuzz/corpus/replay_reader \
  >"$fuzz_build/fuzz.log" 2>&1; then
  cat "$fuzz_build/fuzz.log"
  echo "The replay reader fuzz run found a fault; the input is in $fuzz_build/" >&2
  exit 1
fi
grep "^Done" "$fuzz_build/fuzz.log"
# The game program's replays: playback and joining.
mkdir "$fuzz_scratch/replay_client"
if ! "$fuzz_build/fuzz/fuzz_replay_client" -runs=200000 -seed=1 -malloc_limit_mb=64 -max_len=65536 \
  -artifact_prefix="$fuzz_build/" "$fuzz_scratch/replay_client" fuzz/corpus/replay_client \
  >"$fuzz_build/fuzz_replay_client.log" 2>&1; then
  cat "$fuzz_build/fuzz_replay_client.log"
  echo "The game program's replay fuzz run found a fault; the input is in $fuzz_build/" >&2
  exit 1
fi
grep "^Done" "$fuzz_build/fuzz_replay_client.log"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
