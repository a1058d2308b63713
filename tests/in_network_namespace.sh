#!/bin/sh
# Runs a test program in a network namespace of its own with only lo, up, so
# that its fixed ports and broadcasts meet nothing else.
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
fi
exec unshare -rn sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
