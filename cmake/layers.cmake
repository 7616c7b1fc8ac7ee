# Each folder under src/ is a layer (see the table in ARCHITECTURE.md, which
# cmake/check_layers.cmake checks every #include against). Every layer's
# headers are included from one root, src/, as "db/note_store.h": there are no
# copies or links of the source folders, so diagnostics and an IDE's jumps land
# in the real files.
#
#   pathwick_layer(<target>)
#
# The check is part of the build: the target pathwick_include_fence runs it
# whenever a source under src/, the table or the check changes, and every
# layer's target waits for it, so an include that breaks the table stops the
# build before anything compiles.
set(PATHWICK_LAYER_TABLE "${PROJECT_SOURCE_DIR}/ARCHITECTURE.md")
set(PATHWICK_LAYER_CHECK "${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake")
# CONFIGURE_DEPENDS: a file added under src/ is checked by the next build.
file(GLOB_RECURSE pathwick_fenced_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false
     "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.hpp"
     "${PROJECT_SOURCE_DIR}/src/*.cpp")
set(pathwick_fence_stamp "${CMAKE_BINARY_DIR}/include_fence.stamp")
add_custom_command(
  OUTPUT "${pathwick_fence_stamp}"
  COMMAND "${CMAKE_COMMAND}" -DROOT=${PROJECT_SOURCE_DIR} -DTABLE=${PATHWICK_LAYER_TABLE}
          -P "${PATHWICK_LAYER_CHECK}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${pathwick_fence_stamp}"
  DEPENDS ${pathwick_fenced_sources} "${PATHWICK_LAYER_TABLE}" "${PATHWICK_LAYER_CHECK}"
  COMMENT "Checking every #include under src/ against the layer table"
  VERBATIM)
add_custom_target(pathwick_include_fence ALL DEPENDS "${pathwick_fence_stamp}")

function(pathwick_layer target)
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  add_dependencies(${target} pathwick_include_fence)
endfunction()

# Platform code: a concern's header is its interface, and its bodies are
# <concern>_linux.cpp and <concern>_win.cpp beside it; the build takes the
# one for the platform it builds for.
#
#   pathwick_platform_sources(<target> <concern>...)
function(pathwick_platform_sources target)
  if(WIN32)
    set(suffix win)
  else()
    set(suffix linux)
  endif()
  foreach(concern IN LISTS ARGN)
    target_sources(${target} PRIVATE ${concern}_${suffix}.cpp)
  endforeach()
endfunction()
