#!/usr/bin/env bash
# ./run.sh          builds and starts the game program
# ./run.sh server   builds and starts the dedicated server in this directory
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
build="$root/build"

build_target() {
  "$root/tools/install-packages.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOECLASH_TESTS=OFF -DFLOECLASH_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$1"
}

case "${1:-}" in
  server)
    shift
    build_target floeclash-server
    exec "$build/floeclash-server" "$@"
    ;;
  "")
    build_target floeclash
    exec "$build/client/floeclash"
    ;;
  *)
    echo "usage: ./run.sh               start the game" >&2
    echo "       ./run.sh server [record]  start the dedicated server here" >&2
    exit 2
    ;;
esac
