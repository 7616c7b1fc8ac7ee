#!/bin/sh
# Runs a Windows program under Wine in a throw-away HOME and prefix, so that
# the user's own ~/.wine is never touched; exits 77 (skipped) without Wine.
if ! command -v wine >/dev/null 2>&1; then
    echo "wine is not installed: $1 was built but not run"
    exit 77
fi
home=$(mktemp -d) || exit 1
# wineserver outlives the program; -k ends the one of this prefix.
trap 'WINEPREFIX="$home/prefix" wineserver -k 2>/dev/null; rm -rf "$home"' EXIT
HOME="$home" WINEPREFIX="$home/prefix" WINEDEBUG=-all wine "$1"
