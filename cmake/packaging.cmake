# The Debian package: `cpack -G DEB` in the build directory (or
# `cpack -G DEB --config BUILD/CPackConfig.cmake -B OUTDIR` from elsewhere).
set(PATHWICK_PACKAGE_MAINTAINER "pathwick developers <pathwick-devel@example.org>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")
# Debian revision 1 of the upstream version; lintian then expects the Debian
# changelog under the name changelog.Debian.gz.
set(PATHWICK_DEB_RELEASE 1)
set(PATHWICK_DEB_VERSION "${PROJECT_VERSION}-${PATHWICK_DEB_RELEASE}")

# Debian wants the changelog and manual page compressed with gzip -9n (no name
# or time stamp, so the package is reproducible). The files are filled in and
# compressed when CMake configures; editing a template configures again.
find_program(PATHWICK_GZIP gzip REQUIRED)
function(pathwick_gzipped_from_template template output)
  cmake_path(REMOVE_EXTENSION output LAST_ONLY OUTPUT_VARIABLE plain)
  configure_file("${template}" "${plain}" @ONLY)
  execute_process(COMMAND "${PATHWICK_GZIP}" -9nc "${plain}" OUTPUT_FILE "${output}"
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(generated "${CMAKE_CURRENT_BINARY_DIR}/packaging")
pathwick_gzipped_from_template("${PATHWICK_PACKAGING_DIR}/changelog.Debian.in"
                               "${generated}/changelog.Debian.gz")
pathwick_gzipped_from_template("${PATHWICK_PACKAGING_DIR}/pathwick.1.in"
                               "${generated}/pathwick.1.gz")
install(FILES "${PATHWICK_PACKAGING_DIR}/copyright" "${generated}/changelog.Debian.gz"
        DESTINATION "${PATHWICK_DOC_DIR}")
install(FILES "${generated}/pathwick.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pathwick)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${PATHWICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notes about files and folders, from the system tray")
set(CPACK_PACKAGE_DESCRIPTION "pathwick keeps notes about files and folders. It lives in the \
system tray,\nand a global hotkey shows its window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${PATHWICK_DEB_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's native Wayland platform; without it pathwick runs through Xwayland.
# xdg-open (xdg-utils) is how a double-clicked path reaches its application;
# outside a full desktop it asks `file` for the path's type.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils, file")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
