# `cmake --install` on Windows: one folder that runs as it is, with
#   pathwick.exe, pathwick_icon.ico      the program and the icon it loads
#   Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, Qt6Network.dll,
#   the MinGW runtime DLLs
#   platforms/qwindows.dll               without it Qt cannot start
#   imageformats/qico.dll                without it the ICO icon cannot be read
#   styles/qwindowsvistastyle.dll        the native look
# scripts/build_windows.sh strips it and packs it into the zip.
install(TARGETS pathwick RUNTIME DESTINATION .)
install(FILES "${PATHWICK_ICON_FILE}" DESTINATION .)
install(FILES ${PATHWICK_MINGW_RUNTIME} DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network
        RUNTIME DESTINATION .)

foreach(plugin_and_folder
        QWindowsIntegrationPlugin:platforms QICOPlugin:imageformats
        QWindowsVistaStylePlugin:styles)
  string(REPLACE ":" ";" plugin_and_folder "${plugin_and_folder}")
  list(GET plugin_and_folder 0 plugin)
  list(GET plugin_and_folder 1 folder)
  if(NOT TARGET Qt6::${plugin})
    message(FATAL_ERROR "The Windows Qt has no ${plugin}")
  endif()
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin} LIBRARY DESTINATION ${folder})
endforeach()
