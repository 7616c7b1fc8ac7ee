# Runs the layer check on small trees, one include each, and fails unless the
# check refuses exactly the includes that break the table.
#
#   cmake -DCHECK=<check_layers.cmake> -DTABLE=<ARCHITECTURE.md> -DWORK=<scratch folder> -P fence_cases.cmake
cmake_minimum_required(VERSION 3.25)

# name | file that includes | its text | pass, or refuse:<line the fault is on>
# In the text <nl> stands for a new line, <lb> for "[", <sc> for ";" and <bs>
# for a backslash, which a list of cases cannot hold as they are.
set(cases
  "ui_relative_into_app|src/ui/probe.cpp|#include \"../app/failed_requests.h\"|refuse:1"
  "hotkey_through_dot_dot|src/hotkey/probe.cpp|#include \"hotkey/../app/settings_file.h\"|refuse:1"
  "ui_into_db_engine|src/ui/probe.cpp|#include \"db/engine/db_worker.h\"|refuse:1"
  "app_into_db_engine|src/app/actions/probe.cpp|#include \"db/engine/db_worker.h\"|refuse:1"
  "portal_into_ui|src/hotkey/portal/probe.cpp|#include \"ui/theme.h\"|refuse:1"
  "db_into_ui_angled|src/db/probe.cpp|#include <ui/theme.h>|refuse:1"
  "db_uses_qt|src/db/probe.cpp|#include <QString>|refuse:1"
  "hotkey_uses_qt|src/hotkey/probe.cpp|#include <QtCore/QObject>|refuse:1"
  "outside_src|src/ui/probe.cpp|#include \"../../tests/helper.h\"|refuse:1"
  "missing_relative|src/ui/probe.cpp|#include \"../app/gone.h\"|refuse:1"
  "macro_named_header|src/ui/probe.cpp|#define PROBE_HEADER \"../app/failed_requests.h\"<nl>#include PROBE_HEADER|refuse:2"
  "macro_even_to_an_allowed_layer|src/ui/probe.cpp|#define PROBE_HEADER \"db/note_store.h\"<nl>  #  include PROBE_HEADER|refuse:2"
  "after_an_unbalanced_bracket|src/ui/probe.cpp|int probe<lb>3<sc><nl>#include \"../app/failed_requests.h\"|refuse:2"
  "comment_inside_the_directive|src/ui/probe.cpp|#/* a remark */include \"../app/failed_requests.h\"|refuse:1"
  "after_a_comment_over_lines|src/ui/probe.cpp|/* a remark<nl>ends here */ #include \"../app/failed_requests.h\"|refuse:2"
  "continued_on_the_next_line|src/ui/probe.cpp|#include <bs><nl>\"../app/failed_requests.h\"|refuse:1"
  "digraph_spelling|src/ui/probe.cpp|%:include \"../app/failed_requests.h\"|refuse:1"
  "ui_into_db|src/ui/probe.cpp|#include \"db/note_store.h\"|pass"
  "ui_beside_itself|src/ui/probe.cpp|#include \"theme.h\"|pass"
  "db_engine_into_db|src/db/engine/probe.cpp|#include \"../db_error.h\"|pass"
  "app_into_portal|src/app/probe.cpp|#include \"hotkey/portal/portal_trigger.h\"|pass"
  "ui_uses_qt|src/ui/probe.cpp|#include <QWidget>|pass"
  "system_header|src/db/probe.cpp|#include <sqlite3.h>|pass"
  "commented_out|src/ui/probe.cpp|// #include \"../app/failed_requests.h\"|pass"
  "continued_comment|src/ui/probe.cpp|// a remark <bs><nl>#include \"../app/failed_requests.h\"|pass")

# The headers the cases reach, as empty files.
set(headers
  src/app/failed_requests.h src/app/settings_file.h src/db/engine/db_worker.h src/ui/theme.h
  src/db/note_store.h src/db/db_error.h src/hotkey/portal/portal_trigger.h tests/helper.h)

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 text)
  list(GET fields 3 expected)
  string(REPLACE "<nl>" "\n" text "${text}")
  string(REPLACE "<lb>" "[" text "${text}")
  string(REPLACE "<sc>" ";" text "${text}")
  string(REPLACE "<bs>" "\\" text "${text}")
  set(tree "${WORK}/${name}")
  file(REMOVE_RECURSE "${tree}")
  foreach(header IN LISTS headers)
    file(WRITE "${tree}/${header}" "")
  endforeach()
  file(WRITE "${tree}/${file}" "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DTABLE=${TABLE} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected MATCHES "^refuse:([0-9]+)$")
    # Refused, and for this file's include on that line, not for anything else.
    if(status EQUAL 0 OR NOT err MATCHES "${file}:${CMAKE_MATCH_1}: ")
      list(APPEND failures "${name}: not refused (${status}): ${out}${err}")
    endif()
  elseif(NOT status EQUAL 0)
    list(APPEND failures "${name}: refused: ${err}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" listing)
  message(FATAL_ERROR "${listing}")
endif()
