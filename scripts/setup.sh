#!/usr/bin/env bash
# Installs every Debian package Orvandel needs to build, run and test, on a fresh Debian 12 machine (as root).
# Quick when everything is already there: apt is only consulted for packages that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libimgui-dev libstb-dev libx11-dev libcli11-dev libxkbcommon-dev fonts-dejavu-core fonts-droid-fallback
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libtinygltf-dev libosmesa6-dev
  libmeshoptimizer-dev
  xvfb xdotool x11-utils imagemagick assimp-utils
  libxi-dev libssl-dev libxxhash-dev xxhash jq slurmctld slurmd slurm-client munge libspng-dev libpng-dev
  help2man dpkg-dev file man-db bash-completion desktop-file-utils librsvg2-bin
  blender python3-numpy
)

# The glTF validator of the model tests runs on node; Debian's nodejs and npm unless a node is already there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
