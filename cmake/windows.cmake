# The Windows build (MinGW-w64, see cmake/mingw-w64-x86_64.cmake and
# scripts/build_windows.sh). Included before any target is made, so that the
# emulator below reaches every executable.
enable_language(RC)

# The MinGW runtime DLLs that every program of this build loads.
set(PATHWICK_MINGW_RUNTIME "")
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "The toolchain has no ${dll}")
  endif()
  file(REAL_PATH "${dll_path}" dll_path)
  list(APPEND PATHWICK_MINGW_RUNTIME "${dll_path}")
endforeach()

if(CMAKE_CROSSCOMPILING)
  # Build-time programs (the icon drawer) and the tests run under wine, which
  # finds Qt's and the runtime's DLLs through WINEPATH.
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  if(NOT qt_core_dll)
    get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
  endif()
  set(wine_path_dirs "")
  foreach(file IN LISTS qt_core_dll PATHWICK_MINGW_RUNTIME)
    get_filename_component(dir "${file}" DIRECTORY)
    string(REPLACE "/" "\\" dir "Z:${dir}")
    list(APPEND wine_path_dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES wine_path_dirs)
  string(REPLACE ";" "\\;" PATHWICK_WINE_PATH "${wine_path_dirs}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh.in
                 ${CMAKE_BINARY_DIR}/run_under_wine.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/run_under_wine.sh)
endif()

# Who publishes the program and what it is, for its version resource, its
# manifest and the installer.
set(PATHWICK_PUBLISHER "Tessilune")
set(PATHWICK_DESCRIPTION "pathwick: notes about files and folders")

# A GUI-subsystem program (no console window) with its resources: the icon
# Explorer and the taskbar show, the version information and the manifest
# (packaging/windows/pathwick.rc.in).
function(pathwick_windows_program target icon_file)
  set(PATHWICK_VERSION_4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  string(REPLACE "." "," PATHWICK_VERSION_COMMAS "${PATHWICK_VERSION_4}")
  set(manifest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/pathwick.manifest.in ${manifest_file} @ONLY)
  # windres reads forward slashes in quoted file names.
  set(PATHWICK_ICON_FILE_RC "${icon_file}")
  set(PATHWICK_MANIFEST_FILE_RC "${manifest_file}")
  set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/pathwick.rc.in ${rc_file} @ONLY)
  target_sources(${target} PRIVATE ${rc_file})
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS "${icon_file};${manifest_file}")
  # MinGW starts a GUI-subsystem program at main() as well; Qt's WinMain
  # would want main renamed by a Qt header that main.cpp need not include.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON qt_no_entrypoint ON)
endfunction()
