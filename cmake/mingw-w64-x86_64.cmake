# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain, posix
# thread model (std::thread needs it). Used for the Windows Qt and for
# pathwick itself:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DPATHWICK_WINDOWS_ROOTS="QT_PREFIX;LIBS_PREFIX" ...
# PATHWICK_WINDOWS_ROOTS names the folders that hold Windows libraries beside
# the toolchain's own; libraries, headers and packages are looked up there
# only, programs (moc, rcc, uic, wine) on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PATHWICK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PATHWICK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PATHWICK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PATHWICK_MINGW_TRIPLE}-windres)

# try_compile() projects read this file again; hand the roots on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PATHWICK_WINDOWS_ROOTS)

set(CMAKE_FIND_ROOT_PATH /usr/${PATHWICK_MINGW_TRIPLE} ${PATHWICK_WINDOWS_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must never hand out the host's libraries.
set(pathwick_pkg_config_dirs "")
foreach(root IN LISTS PATHWICK_WINDOWS_ROOTS)
  list(APPEND pathwick_pkg_config_dirs "${root}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" pathwick_pkg_config_dirs "${pathwick_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pathwick_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
