# `cmake --install` layout, with PREFIX the install prefix:
#   PREFIX/lib/pathwick/pathwick               the program
#   PREFIX/lib/pathwick/pathwick_icon.ico      its icon, found beside the program
#   PREFIX/bin/pathwick                        relative symlink to the program
#   PREFIX/share/applications/pathwick.desktop
#   PREFIX/share/kio/servicemenus/pathwick-note.desktop   Dolphin's "Add pathwick Note"
#   PREFIX/share/nemo/actions/pathwick-note.nemo_action   Nemo's
#   PREFIX/share/pathwick/nautilus-scripts/Add pathwick Note   for $XDG_DATA_HOME/nautilus/scripts
#   PREFIX/share/icons/hicolor/NxN/apps/pathwick.png
#   PREFIX/share/doc/pathwick/                 copyright, changelog.Debian.gz
#   PREFIX/share/man/man1/pathwick.1.gz
# cmake/packaging.cmake adds the doc files and the manual page, and builds the
# Debian package from these same rules.
include(GNUInstallDirs)

set(PATHWICK_PROGRAM_DIR "lib/pathwick")
set(PATHWICK_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/pathwick")
set(PATHWICK_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

# Directories that install() creates get these whatever the umask is.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The program finds its icon through applicationDirPath(), so the two stay in
# one directory.
install(TARGETS pathwick RUNTIME DESTINATION "${PATHWICK_PROGRAM_DIR}")
install(FILES "${PATHWICK_ICON_FILE}" DESTINATION "${PATHWICK_PROGRAM_DIR}")

# A relative symlink keeps the tree relocatable. applicationDirPath() comes
# from /proc/self/exe, which is the link's target, so the icon is still found.
cmake_path(RELATIVE_PATH PATHWICK_PROGRAM_DIR BASE_DIRECTORY "${CMAKE_INSTALL_BINDIR}"
           OUTPUT_VARIABLE launcher_target)
set(launcher "${CMAKE_CURRENT_BINARY_DIR}/launcher/pathwick")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/launcher")
file(CREATE_LINK "${launcher_target}/pathwick" "${launcher}" SYMBOLIC)
install(FILES "${launcher}" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The menu's entry shows the running copy's window (or starts one); the
# autostart entry, which users copy into ~/.config/autostart, starts hidden.
install(FILES "${PATHWICK_PACKAGING_DIR}/pathwick.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PATHWICK_PACKAGING_DIR}/pathwick-autostart.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/pathwick/autostart"
        RENAME pathwick.desktop)

# "Add pathwick Note" in the file managers' menus, where each reads
# system-wide entries. Nautilus reads scripts from the user's folder only, so
# its script waits in pathwick's own folder for the user to link it there.
set(file_managers "${PATHWICK_PACKAGING_DIR}/file-managers")
install(FILES "${file_managers}/pathwick-note.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/kio/servicemenus")
install(FILES "${file_managers}/pathwick-note.nemo_action"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/nemo/actions")
install(PROGRAMS "${file_managers}/Add pathwick Note"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/pathwick/nautilus-scripts")

foreach(side IN LISTS PATHWICK_THEME_ICON_SIDES)
  install(FILES "${PATHWICK_THEME_ICON_DIR}/${side}x${side}/apps/pathwick.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps")
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/packaging.cmake")
