#!/usr/bin/env bash
# The system packages that building, running and testing Floeclash need, in
# one list. Installs only the missing ones (apt-get; through sudo when not
# root) and says which. ./test.sh and ./run.sh both call it.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libclanlib-dev libvorbis-dev
  libpng-dev zlib1g-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra espeak-ng libx11-dev libxtst-dev
  xvfb libgl1-mesa-dri xdotool x11-apps imagemagick
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils libasound2-plugins sox libsox-fmt-base inotify-tools
  ngircd iproute2 locales
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
