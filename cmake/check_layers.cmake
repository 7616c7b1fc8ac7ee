# Checks every #include under <root>/src against the layer table: a file may
# include the headers of its own layer and of the layers its row names, and
# Qt only where its row says so. Quoted includes are resolved as the compiler
# does (beside the including file first, then from src/), so "../app/x.h"
# and "hotkey/../app/x.h" count where they land. Any compiler, any platform.
#
#   cmake -DROOT=<project folder> -DTABLE=<ARCHITECTURE.md> -P check_layers.cmake
#
# A directive the check cannot read, as `#include SOME_MACRO` (the compiler
# would take the header's name from the macro), is refused: what it reaches
# cannot be told from the source. Comments inside a directive, a directive
# continued on the next line and the `%:` spelling of `#` are read as the
# compiler reads them.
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
# The lines of a file that may be directives, each as "<line number>:<text>",
# with comments blanked and continued lines joined, the number that of the
# line the directive starts on. The text is read whole rather than through
# file(STRINGS), whose list would merge the lines between an unbalanced "["
# and "]" and hide an include among them: brackets, semicolons and
# backslashes are stood in for before the split. A comment counts as a space,
# as it does for the compiler; what lies inside a comment over several lines
# is still read, so a directive there is checked rather than missed.
function(read_directive_lines path out)
  file(READ "${path}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\\" "@BS@" text "${text}")
  string(REPLACE "[" "@LB@" text "${text}")
  string(REPLACE "]" "@RB@" text "${text}")
  string(REPLACE ";" "@SC@" text "${text}")
  string(REPLACE "\n" ";" raw "${text}")
  set(result "")
  set(line_number 0)
  set(pending "")
  set(pending_number 0)
  foreach(line IN LISTS raw)
    math(EXPR line_number "${line_number} + 1")
    if(pending_number EQUAL 0 AND NOT line MATCHES "#|%:|/\\*|\\*/|@BS@$")
      continue()
    endif()
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
    string(REGEX REPLACE "^.*\\*/" " " line "${line}")
    string(REGEX REPLACE "/\\*.*$" " " line "${line}")
    if(pending_number GREATER 0)
      string(APPEND pending "${line}")
    else()
      set(pending "${line}")
      set(pending_number ${line_number})
    endif()
    if(pending MATCHES "@BS@$")
      string(REGEX REPLACE "@BS@$" "" pending "${pending}")
      continue()
    endif()
    list(APPEND result "${pending_number}:${pending}")
    set(pending_number 0)
  endforeach()
  if(pending_number GREATER 0)
    list(APPEND result "${pending_number}:${pending}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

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
  read_directive_lines("${source}" lines)
  foreach(entry IN LISTS lines)
    string(REGEX MATCH "^[0-9]+" line_number "${entry}")
    string(REGEX REPLACE "^[0-9]+:" "" line "${entry}")
    if(NOT line MATCHES "^[ \t]*(#|%:)[ \t]*include")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*(#|%:)[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      string(STRIP "${line}" shown_line)
      string(REPLACE "@BS@" "\\" shown_line "${shown_line}")
      string(REPLACE "@LB@" "[" shown_line "${shown_line}")
      string(REPLACE "@RB@" "]" shown_line "${shown_line}")
      string(REPLACE "@SC@" "\;" shown_line "${shown_line}")
      list(APPEND faults "${shown}:${line_number}: ${shown_line}: names no header the check can read")
      continue()
    endif()
    set(CMAKE_MATCH_1 "${CMAKE_MATCH_2}")
    set(CMAKE_MATCH_2 "${CMAKE_MATCH_3}")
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
