# Checks every #include under <root>/src against the layer table: a file may
# include the headers of its own layer and of the layers its row names, and
# Qt only where its row says so. Quoted includes are resolved as the compiler
# does (beside the including file first, then from src/), so "../app/x.h"
# and "hotkey/../app/x.h" count where they land. Any compiler, any platform.
#
#   cmake -DROOT=<project folder> -DTABLE=<ARCHITECTURE.md> -P check_layers.cmake
#
# The table's rows look like
#   | `src/ui` | `pathwick_ui` | `src/base`, `src/db` | yes |
# folder, library, the folders it may include, whether it may include Qt.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT TABLE)
  message(FATAL_ERROR "usage: cmake -DROOT=<project> -DTABLE=<ARCHITECTURE.md> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(root "${ROOT}" ABSOLUTE)
set(source_root "${root}/src")

# --- the table -------------------------------------------------------------
file(STRINGS "${TABLE}" rows REGEX "^\\| *`src[^`]*` *\\|")
set(layers "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 1 folder_cell)
  list(GET cells 3 allowed_cell)
  list(GET cells 4 qt_cell)
  string(REGEX MATCH "`([^`]+)`" _ "${folder_cell}")
  set(folder "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "`src[^`]*`" allowed "${allowed_cell}")
  string(REPLACE "`" "" allowed "${allowed}")
  string(STRIP "${qt_cell}" qt)
  list(APPEND layers "${folder}")
  set("allowed_${folder}" "${allowed}")
  set("qt_${folder}" "${qt}")
endforeach()
if(NOT layers)
  message(FATAL_ERROR "${TABLE} has no layer table")
endif()

# The layer a path under the root belongs to: the longest folder of the table
# that holds it ("" when none does).
function(layer_of path out)
  file(RELATIVE_PATH relative "${root}" "${path}")
  set(best "")
  set(best_length 0)
  foreach(folder IN LISTS layers)
    string(LENGTH "${folder}" length)
    string(FIND "${relative}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best "${folder}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# --- the includes ----------------------------------------------------------
file(GLOB_RECURSE sources LIST_DIRECTORIES false
     "${source_root}/*.h" "${source_root}/*.hpp" "${source_root}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH shown "${root}" "${source}")
  layer_of("${source}" own)
  if(own STREQUAL "")
    list(APPEND faults "${shown}: in no layer of the table")
    continue()
  endif()
  get_filename_component(folder "${source}" DIRECTORY)
  file(STRINGS "${source}" lines)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(closing "\"")
    if(quote STREQUAL "<")
      set(closing ">")
    endif()
    set(where "${shown}:${line_number}: #include ${quote}${name}${closing}")

    if(quote STREQUAL "<" AND name MATCHES "^Q[A-Za-z]|^qt")
      if(NOT "${qt_${own}}" STREQUAL "yes")
        list(APPEND faults "${where}: ${own} uses no Qt")
      endif()
      continue()
    endif()

    set(target "")
    if(quote STREQUAL "\"" AND EXISTS "${folder}/${name}")
      get_filename_component(target "${folder}/${name}" ABSOLUTE)
    elseif(EXISTS "${source_root}/${name}")
      get_filename_component(target "${source_root}/${name}" ABSOLUTE)
    elseif(quote STREQUAL "\"" AND name MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND faults "${where}: reaches a file that is not there")
      continue()
    else()
      # A system header, or one the build makes (moc's).
      continue()
    endif()

    string(FIND "${target}" "${source_root}/" inside)
    if(NOT inside EQUAL 0)
      list(APPEND faults "${where}: reaches outside src/")
      continue()
    endif()
    layer_of("${target}" theirs)
    if(theirs STREQUAL own)
      continue()
    endif()
    list(FIND "allowed_${own}" "${theirs}" found)
    if(found EQUAL -1)
      file(RELATIVE_PATH target_shown "${root}" "${target}")
      list(APPEND faults "${where}: ${own} may not include ${theirs} (${target_shown})")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n" listing)
  message(FATAL_ERROR "${count} include(s) break the layers:\n${listing}")
endif()
message(STATUS "${checked} files: every include keeps to the layers")
