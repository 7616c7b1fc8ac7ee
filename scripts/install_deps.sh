#!/usr/bin/env bash
# Installs the Debian packages pathwick needs. Idempotent: apt is only asked
# to update and install when a package is actually missing.
#   scripts/install_deps.sh            to build and run pathwick (scripts/run.sh)
#   scripts/install_deps.sh --quick    also the unit and widget tests (scripts/test.sh --quick)
#   scripts/install_deps.sh --windows  also the Windows cross build (scripts/build_windows.sh)
#   scripts/install_deps.sh --tests    everything: every test, the packaging tools, the Windows build
# As root it installs at once; as another user through sudo (it says what it
# runs first); without sudo it prints the command to run as root and fails.
set -euo pipefail

# Build tools (CMake's generator is Ninja in every preset), Qt, SQLite, JSON, xcb.
build_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-wayland
  libsqlite3-dev nlohmann-json3-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xfixes0-dev
)
# What the running program needs beyond its libraries: xdg-open, through which
# a double-clicked path reaches the desktop's application for it, and file,
# with which xdg-open finds a file's type outside GNOME, KDE and XFCE (a bare
# window manager); without it nothing opens there.
run_packages=(xdg-utils file)
# The unit and widget tests: GoogleTest, and the sqlite3 shell that holds the
# database locked for a widget test; Qt's offscreen platform comes with Qt.
quick_test_packages=(libgtest-dev sqlite3)
# The other tests (real X servers, desktops, file managers, packaging, the
# fuzz targets, which build with clang and libFuzzer; two Syncthing instances
# keeping a folder in step), the benchmarks, and the
# unit and widget tests again under GCC's AddressSanitizer and
# UndefinedBehaviorSanitizer (libasan8, libubsan1) and built with clang-14;
# ccache keeps the compiled objects of all these builds outside the checkout,
# so that a fresh clone on a warm machine builds quickly.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev libasan8 libubsan1
  ccache
  xvfb openbox trayer xdotool x11-utils x11-xserver-utils imagemagick
  desktop-file-utils lintian dpkg-dev file
  dbus xfce4-panel xfconf sway waybar
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5
  gnome-shell gnome-settings-daemon dconf-service libglib2.0-bin
  fuse3 python3-fusepy at-spi2-core python3-pyatspi dolphin nemo nautilus
  syncthing
)
# Qt and SQLite for Windows are built from Debian's source packages: the
# posix-thread MinGW-w64, the host's Qt tools, tclsh and make for SQLite's
# amalgamation; wine runs the build's own tool and the tests.
windows_packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev-tools
  ninja-build make tcl patch xz-utils zip libgtest-dev wine wine64 nsis
)

wanted=("${build_packages[@]}" "${run_packages[@]}")
case "${1:-}" in
  "") ;;
  --quick) wanted+=("${quick_test_packages[@]}") ;;
  --tests) wanted+=("${quick_test_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  --windows) wanted+=("${windows_packages[@]}") ;;
  *) echo "usage: scripts/install_deps.sh [--quick | --windows | --tests]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
ask_root() {
  echo "pathwick: $1; install the missing packages as root (su -), then run this again:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
}
export DEBIAN_FRONTEND=noninteractive
if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  "${install[@]}"
elif command -v sudo >/dev/null; then
  echo "pathwick: installing the missing packages with sudo: sudo apt-get update && sudo ${install[*]}"
  if ! { sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    sudo env DEBIAN_FRONTEND=noninteractive "${install[@]}"; }; then
    ask_root "sudo could not install them"
  fi
else
  ask_root "not root, and there is no sudo"
fi
