# Sourced by the scripts that configure a CMake preset (bash).

# BUILD_DIR: makes sure a preset can configure BUILD_DIR again. A folder that
# belongs to another user (an earlier run as root) is not ours to replace: say
# how to remove it and fail. A folder configured by CMake with another
# generator (Unix Makefiles, before every preset named Ninja) cannot be
# configured with Ninja: it only holds build output, so it is made anew.
prepare_build_dir() {
  local dir=$1 cache=$1/CMakeCache.txt
  if [[ -e $dir && ! -O $dir && $(id -u) -ne 0 ]]; then
    echo "pathwick: $PWD/$dir belongs to $(stat -c %U "$dir") (an earlier run as that user);" \
      "remove it (sudo rm -rf '$PWD/$dir') and run this again" >&2
    return 1
  fi
  if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    echo "pathwick: $dir was configured with another CMake generator; configuring it anew with Ninja"
    rm -rf "$dir"
  fi
}
