#!/usr/bin/env bash
# Installs what is missing (through sudo when not run as root), builds
# pathwick in Release in this checkout and starts it, detached, on the current
# X or Wayland display, in the home folder (where it reads
# pathwick_settings.json). It ends with one line: where pathwick now lives and
# how to show it.
#
# When this user's pathwick runs already (an update), that copy is left
# running, since it may hold a note being typed: its window is shown, and the
# new build takes effect once it is ended with "Exit" in its tray menu and this
# script is run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
source scripts/running_copy.sh

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "pathwick: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session" >&2
  exit 1
fi
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
  echo "pathwick: run scripts/run.sh as yourself, not through sudo (it asks sudo for the packages" \
    "itself); as root, pathwick would keep root's notes, not yours" >&2
  exit 1
fi

scripts/install_deps.sh
prepare_build_dir build-release
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)"

program=$PWD/build-release/pathwick
log=$PWD/build-release/pathwick.log

hotkey=ctrl+shift+f
settings=$HOME/pathwick_settings.json
if [[ -f $settings ]] && grep -q '"hotkey"' "$settings"; then
  hotkey=$(sed -n 's/.*"hotkey"[[:space:]]*:[[:space:]]*"\(\([^"\\]\|\\.\)*\)".*/\1/p' "$settings" | head -n 1)
fi
if [[ -n $hotkey ]]; then
  show_it="press $hotkey or run $program --toggle"
else
  show_it="run $program --toggle (no hotkey is set)"
fi

no_hotkey_here="run $program --toggle (the hotkey $hotkey does not work here: pathwick's window says why)"

start_detached() {  # ARGUMENTS...: the program in a session of its own, in the home folder
  logged_before=$(stat -c %s "$log" 2>/dev/null || echo 0)
  (cd "$HOME" && exec setsid "$program" "$@" </dev/null >>"$log" 2>&1) &
  pid=$!
}
# Waits up to TENTHS tenths of a second for the program to end or for CONDITION;
# false when it ended (its exit status is then in $status).
runs_until() {  # TENTHS CONDITION...
  local tick tenths=$1
  shift
  for ((tick = 0; tick < tenths; tick++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      return 1
    fi
    "$@" && return 0
    sleep 0.1
  done
  return 0
}
new_output() { tail -c +$((logged_before + 1)) "$log"; }
listens_now() { [[ $(listening_copy) == "$pid" ]]; }
ended_at_start() {
  echo "pathwick: $program ended at start with status $status; its output ($log):" >&2
  new_output | tail -n 20 >&2
  exit 1
}

if listening_copy >/dev/null; then
  # The running copy answers --show within its five seconds and this one ends;
  # had that copy ended meanwhile, this one stays, its window shown.
  start_detached --show
  if ! runs_until 80 false; then
    ((status == 0)) || ended_at_start
    # The log began with that copy: it said then whether the session has a hotkey.
    grep -q 'has no global hotkey' "$log" && show_it=$no_hotkey_here
    if [[ $running_program == "$program" ]]; then
      echo "pathwick runs already in the tray, from $program (its window is now shown);" \
        "to show it, $show_it"
    else
      echo "pathwick runs already in the tray (its window is now shown), from an older" \
        "${running_program% (deleted)}: this build takes effect after \"Exit\" in its tray menu" \
        "and scripts/run.sh again; to show it, $show_it"
    fi
    exit 0
  fi
else
  # Up once it listens on the control socket (or, without one, still running
  # after ten seconds).
  : >"$log"
  start_detached
  runs_until 100 listens_now || ended_at_start
fi
# Once it listens, it sets up the hotkey; where that fails, or the session has
# no global hotkey (Wayland without the portal), it says so on its output.
hotkey_notice() { new_output | grep -q -e 'has no global hotkey' -e 'is not active'; }
tenths=5
[[ -n "${WAYLAND_DISPLAY:-}" ]] && tenths=30 # the portal answers over D-Bus
runs_until "$tenths" hotkey_notice || ended_at_start
hotkey_notice && show_it=$no_hotkey_here
disown "$pid" 2>/dev/null || true
echo "pathwick now runs in the tray (notification area), from $program; to show it, $show_it"
