#!/usr/bin/env bash
# Installs the Debian packages pathwick needs. Idempotent: apt is only asked
# to update and install when a package is actually missing.
#   scripts/install_deps.sh          packages to build and run
#   scripts/install_deps.sh --windows  also the Windows cross build (scripts/build_windows.sh)
#   scripts/install_deps.sh --tests  also the test and packaging tools, and the Windows build
set -euo pipefail

build_packages=(
  g++ cmake pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-wayland
  libsqlite3-dev nlohmann-json3-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xfixes0-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox trayer xdotool x11-utils xdg-utils imagemagick
  desktop-file-utils lintian dpkg-dev file
  dbus xfce4-panel xfconf sway waybar
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5
  fuse3 python3-fusepy at-spi2-core python3-pyatspi dolphin nemo nautilus
)
# Qt and SQLite for Windows are built from Debian's source packages: the
# posix-thread MinGW-w64, the host's Qt tools, tclsh for SQLite's
# amalgamation; wine runs the build's own tool and the tests.
windows_packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev-tools
  ninja-build tcl patch xz-utils zip libgtest-dev wine wine64 nsis
)

wanted=("${build_packages[@]}")
case "${1:-}" in
  --tests) wanted+=("${test_packages[@]}" "${windows_packages[@]}") ;;
  --windows) wanted+=("${windows_packages[@]}") ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "pathwick: missing packages (${missing[*]}); run this script as root" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
