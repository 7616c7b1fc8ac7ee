#!/usr/bin/env bash
# Builds pathwick for 64-bit Windows on Debian and packs it into a zip.
#   scripts/build_windows.sh          the program, its zip and its installer
#   scripts/build_windows.sh --tests  also the tests that run under wine
# The last two lines printed are the zip's path and the installer's
# (pathwick-VERSION-setup.exe, made with NSIS from packaging/windows/pathwick.nsi).
#
# Debian ships no Qt for MinGW, so qtbase and sqlite3 are built from Debian's
# own source packages (the versions the host's Qt tools and SQLite headers come
# from), once, into a cache outside the checkout:
#   ${PATHWICK_CACHE_DIR:-$HOME/.cache/pathwick}/win-qt-KEY    Qt for Windows
#   ${PATHWICK_CACHE_DIR:-$HOME/.cache/pathwick}/win-libs-KEY  SQLite, nlohmann-json, GoogleTest
# KEY covers the source versions, our patch, the configure line, the toolchain
# file and the compiler, so any change builds a new folder. A folder is built
# elsewhere and renamed into place when complete: an interrupted build is never
# taken for a finished one. The sources come through an apt configuration of
# this script's own (under the cache); the machine's apt set-up is not changed.
#
# Environment: PATHWICK_CACHE_DIR (see above), PATHWICK_WINDOWS_BUILD_DIR
# (default build-windows in the checkout), PATHWICK_JOBS (default 8),
# PATHWICK_QT_JOBS (the one long Qt build, default 12).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache_dir=${PATHWICK_CACHE_DIR:-$HOME/.cache/pathwick}
build_dir=${PATHWICK_WINDOWS_BUILD_DIR:-$repo/build-windows}
jobs=${PATHWICK_JOBS:-8}
qt_jobs=${PATHWICK_QT_JOBS:-12}
toolchain_file=$repo/cmake/mingw-w64-x86_64.cmake
qt_patch=$repo/packaging/windows/qtbase-optional-wintab.patch
triple=x86_64-w64-mingw32

with_tests=OFF
case "${1:-}" in
  --tests) with_tests=ON ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

say() { echo "build_windows: $*"; }

"$repo/scripts/install_deps.sh" --windows

# Where temporary folders go; removed however the script ends.
temporary_dirs=()
remove_temporary_dirs() {
  local dir
  for dir in "${temporary_dirs[@]}"; do rm -rf "$dir"; done
}
trap remove_temporary_dirs EXIT
# An interrupted build also leaves nothing behind but the cache's finished folders.
trap 'exit 130' INT
trap 'exit 143' TERM

make_temporary_dir() {  # NAME: a new folder under the cache, in $temporary_dir
  temporary_dir=$(mktemp -d "$cache_dir/.tmp-$1-XXXXXX")
  temporary_dirs+=("$temporary_dir")
}

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
package_version() { dpkg-query -W -f='${Version}' "$1"; }
short_hash() { sha256sum | cut -c1-16; }

# Qt for Windows: the host's moc, rcc and uic must be of the same version.
qt_version=$(source_version qt6-base-dev-tools)
sqlite_version=$(source_version libsqlite3-dev)
gtest_version=$(package_version googletest)
json_version=$(package_version nlohmann-json3-dev)
compiler_version=$(package_version g++-mingw-w64-x86-64-posix)

# Core, Gui, Widgets, Network (the local socket of --toggle), DBus (which
# the Windows program does not link; left in so that the cached Qt stays), Test and
# the Windows plugins; the rest is off, and the bundled copies of zlib,
# libpng and the like are used.
qt_configure=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_dbus=ON -DFEATURE_dbus_linked=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_testlib=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DINPUT_opengl=no
)
sqlite_cflags=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -DSQLITE_OMIT_LOAD_EXTENSION)

qt_key=$( {
  echo "qt6-base $qt_version"
  cat "$qt_patch" "$toolchain_file"
  echo "${qt_configure[*]}"
  echo "$compiler_version"
} | short_hash)
libs_key=$( {
  echo "sqlite3 $sqlite_version googletest $gtest_version nlohmann-json $json_version"
  echo "${sqlite_cflags[*]}"
  cat "$toolchain_file"
  echo "$compiler_version"
} | short_hash)
qt_prefix=$cache_dir/win-qt-$qt_key
libs_prefix=$cache_dir/win-libs-$libs_key

# --- Debian source packages, through a private apt configuration -------------

apt_dir=$cache_dir/apt
apt_options=()
prepare_private_apt() {
  [[ ${#apt_options[@]} -gt 0 ]] && return
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  rm -f "$apt_dir"/sources.list.d/*
  # The machine's own mirrors, as source lists.
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$file" >"$apt_dir/sources.list.d/$(basename "$file").list"
  done
  apt_options=(
    -o Dir::Etc::sourcelist=/dev/null
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)"
  )
  say "reading Debian's source lists (private apt configuration in $apt_dir)"
  apt-get "${apt_options[@]}" -qq update
}

download_source() {  # PACKAGE VERSION FOLDER: the source package's files in FOLDER
  [[ -f $3/complete ]] && return
  prepare_private_apt
  mkdir -p "$3"
  say "downloading the source package $1 $2"
  (cd "$3" && apt-get "${apt_options[@]}" -qq source --download-only "$1=$2" >/dev/null)
  touch "$3/complete"
}

# PACKAGE VERSION TARGET [PATCH_TO_LEAVE_OUT]: the upstream tree with Debian's
# patches applied, in TARGET.
unpack_source() {
  local package=$1 version=$2 target=$3 left_out=${4:-}
  local files=$cache_dir/sources/${package}_$version upstream
  download_source "$package" "$version" "$files"
  upstream=${version%-*}
  mkdir -p "$target"
  tar -xf "$files/${package}_${upstream}.orig.tar."* -C "$target" --strip-components=1
  tar -xf "$files/${package}_${version}.debian.tar."* -C "$target"
  local name options
  while read -r name options; do
    [[ -z $name || $name == \#* || $name == "$left_out" ]] && continue
    patch -d "$target" --quiet --forward ${options:--p1} <"$target/debian/patches/$name"
  done <"$target/debian/patches/series"
}

# FINAL STAGE: moves a complete DESTDIR tree into place in one rename.
publish() {
  local final=$1 stage=$2
  if ! mv -T "$stage$final" "$final" 2>/dev/null; then
    [[ -d $final ]] || { echo "build_windows: cannot move $stage$final to $final" >&2; exit 1; }
    say "$final appeared meanwhile (another build); using it"
  fi
}

build_step() {  # LOG COMMAND...: the output goes to LOG, its end is shown on failure
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "build_windows: failed: $*" >&2
    tail -n 40 "$log" >&2
    echo "build_windows: the whole log is $log" >&2
    exit 1
  fi
}

# --- Qt -----------------------------------------------------------------------

build_windows_qt() {
  local work log
  make_temporary_dir "win-qt-$qt_key"
  work=$temporary_dir
  log=$cache_dir/win-qt-$qt_key.log
  : >"$log"
  say "building Qt $qt_version for Windows into $qt_prefix (once; about 6 minutes on 15 cores, log $log)"
  # cross.patch adapts Debian's own cross builds of Linux Qt; not ours.
  unpack_source qt6-base "$qt_version" "$work/src" cross.patch
  patch -d "$work/src" --quiet -p1 <"$qt_patch"
  build_step "$log" cmake -S "$work/src" -B "$work/build" "${qt_configure[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_INSTALL_PREFIX="$qt_prefix"
  build_step "$log" cmake --build "$work/build" --parallel "$qt_jobs"
  build_step "$log" env DESTDIR="$work/stage" cmake --install "$work/build"
  publish "$qt_prefix" "$work/stage"
}

# --- SQLite, nlohmann-json, GoogleTest ----------------------------------------

build_windows_sqlite() {  # WORK STAGE_PREFIX LOG
  local work=$1 stage=$2 log=$3 src=$1/sqlite3
  unpack_source sqlite3 "$sqlite_version" "$src"
  # The amalgamation is generated on the host (needs tclsh), then compiled once.
  (cd "$src" && build_step "$log" ./configure --disable-tcl && build_step "$log" make sqlite3.c)
  build_step "$log" "$triple-gcc-posix" "${sqlite_cflags[@]}" -c "$src/sqlite3.c" -o "$work/sqlite3.o"
  mkdir -p "$stage/lib/pkgconfig" "$stage/include"
  build_step "$log" "$triple-ar" rcs "$stage/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$stage/include/"
  # Only the static library is there, so find_library cannot pick a DLL.
  cat >"$stage/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine (Debian's sqlite3 $sqlite_version, static)
Version: ${sqlite_version%%-*}
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_windows_libs() {
  local work log stage
  make_temporary_dir "win-libs-$libs_key"
  work=$temporary_dir
  log=$cache_dir/win-libs-$libs_key.log
  : >"$log"
  stage=$work/stage$libs_prefix
  say "building SQLite $sqlite_version, GoogleTest $gtest_version for Windows into $libs_prefix (log $log)"
  build_windows_sqlite "$work" "$stage" "$log"
  # nlohmann-json is headers only: the host's copy, where the toolchain looks.
  mkdir -p "$stage/include" "$stage/share/cmake"
  cp -r /usr/include/nlohmann "$stage/include/"
  cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
  build_step "$log" cmake -G Ninja -S /usr/src/googletest -B "$work/gtest" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$libs_prefix"
  build_step "$log" cmake --build "$work/gtest" --parallel "$jobs"
  build_step "$log" env DESTDIR="$work/stage" cmake --install "$work/gtest"
  publish "$libs_prefix" "$work/stage"
}

# --- pathwick -------------------------------------------------------------------

build_pathwick() {
  say "building pathwick for Windows in $build_dir"
  # A build configured against other cache folders keeps their paths in its
  # CMake cache: start that cache afresh. The stamp is written only after a
  # configure that succeeded.
  local roots="$qt_prefix;$libs_prefix" fresh=() stamp=$build_dir/configured-with
  if [[ -f $build_dir/CMakeCache.txt && $(cat "$stamp" 2>/dev/null) != "$roots" ]]; then
    fresh=(--fresh)
  fi
  (cd "$repo" && cmake "${fresh[@]}" --preset windows -B "$build_dir" \
    -DPATHWICK_WINDOWS_ROOTS="$roots" -DBUILD_TESTING="$with_tests" >/dev/null)
  echo "$roots" >"$stamp"
  cmake --build "$build_dir" --parallel "$jobs"
}

# The folder of the zip: the program, its icon, its DLLs and plugins, stripped.
make_bundle() {
  local bundle=$build_dir/bundle/pathwick
  rm -rf "$build_dir/bundle"
  cmake --install "$build_dir" --prefix "$bundle" >/dev/null
  find "$bundle" -name '*.exe' -o -name '*.dll' | xargs "$triple-strip" --strip-unneeded
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
  zip_file=$build_dir/pathwick-$version-windows-x86_64.zip
  rm -f "$zip_file"
  (cd "$build_dir/bundle" && zip -qr "$zip_file" pathwick)
}

# The installer, from the same folder. The uninstaller removes exactly the
# files and folders of the bundle (listed here, deepest first), never a whole
# folder the user may have chosen for other things too.
make_installer() {
  local bundle=$build_dir/bundle/pathwick list=$build_dir/bundle/uninstall-files.nsh version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
  {
    (cd "$bundle" && find . -type f | sort) | while read -r file; do
      echo "Delete \"\$INSTDIR\\${file#./}\""
    done
    (cd "$bundle" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
      echo "RMDir \"\$INSTDIR\\${dir#./}\""
    done
  } | sed 's|/|\\|g' >"$list"
  setup_file=$build_dir/pathwick-$version-setup.exe
  rm -f "$setup_file"
  makensis -V2 -DVERSION="$version" -DBUNDLE="$bundle" -DFILE_LIST="$list" \
    -DOUTFILE="$setup_file" "$repo/packaging/windows/pathwick.nsi" >"$build_dir/makensis.log" 2>&1 || {
    cat "$build_dir/makensis.log" >&2
    echo "build_windows: makensis failed" >&2
    exit 1
  }
}

mkdir -p "$cache_dir"
[[ -d $qt_prefix ]] || build_windows_qt
[[ -d $libs_prefix ]] || build_windows_libs
build_pathwick
make_bundle
make_installer
echo "$zip_file"
echo "$setup_file"
