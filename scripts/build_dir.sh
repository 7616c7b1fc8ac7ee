# shellcheck shell=bash
# Sourced by the scripts that configure a CMake build folder.

# BUILD_DIR: makes sure CMake can configure BUILD_DIR with Ninja. A folder that
# belongs to another user (an earlier run as root) is not ours to change: say
# how to remove it and fail. A folder configured with another generator (Unix
# Makefiles, before every preset named Ninja) would be refused by CMake: its
# cache is dropped, as CMake asks, and the folder is configured anew.
prepare_build_dir() {
  local dir=$1 shown=$1
  [[ $dir == /* ]] || shown=$PWD/$dir
  if [[ -e $dir && ! -O $dir && $(id -u) -ne 0 ]]; then
    echo "pathwick: $shown belongs to $(stat -c %U "$dir") (an earlier run as that user);" \
      "remove it (sudo rm -rf '$shown') and run this again" >&2
    return 1
  fi
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    echo "pathwick: $shown was configured with another CMake generator; configuring it anew with Ninja"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
}
