# Writes the seeds too large to keep in the repository into OUT: values
# nested far past the readers' limits, long texts and numbers, and files of
# many rows, so that the fuzzers start from inputs that size.
#   cmake -DOUT=DIR -P make_seeds.cmake
if(NOT OUT)
  message(FATAL_ERROR "OUT is not set")
endif()
file(MAKE_DIRECTORY "${OUT}/export" "${OUT}/settings" "${OUT}/sync_log")

function(nested out levels inner)
  string(REPEAT "[" ${levels} open)
  string(REPEAT "]" ${levels} close)
  set(${out} "${open}${inner}${close}" PARENT_SCOPE)
endfunction()

set(head "{\"format\": \"pathwick\", \"version\": 1, ")
set(tail "\"groups\": [], \"memberships\": [], \"current_notes\": []}")
macro(export_with_note name path text)
  file(WRITE "${OUT}/export/${name}.json"
       "${head}\"notes\": [{\"id\": 1, \"file_path\": ${path}, \"note_text\": ${text}}], ${tail}")
endmacro()

nested(deep 100000 "")
export_with_note(deep "\"/a\"" "${deep}")
nested(at_limit 5 "\"x\"")
export_with_note(at_limit "\"/a\"" "${at_limit}")
string(REPEAT "a" 300000 long_text)
export_with_note(long_path "\"/${long_text}\"" "\"\"")
string(REPEAT "9" 100000 long_number)
export_with_note(long_number "${long_number}" "\"\"")
string(REPEAT "0f" 100000 hex)
export_with_note(long_hex "{\"text_hex\": \"${hex}\"}" "{\"blob_hex\": \"${hex}\"}")

set(rows "")
foreach(i RANGE 1 4000)
  string(APPEND rows "{\"id\": ${i}, \"file_path\": \"/srv/files/${i}.txt\", \"note_text\": \"note ${i}\"}, ")
endforeach()
string(APPEND rows "{\"id\": 0, \"file_path\": null, \"note_text\": null}")
file(WRITE "${OUT}/export/many_rows.json" "${head}\"notes\": [${rows}], ${tail}")

nested(deep 100000 "")
file(WRITE "${OUT}/settings/deep.json" "{\"hotkey\": \"ctrl+a\", \"kept\": ${deep}}")
foreach(levels 511 512)
  nested(deep ${levels} "")
  file(WRITE "${OUT}/settings/deep_${levels}.json" "{\"kept\": ${deep}}")
endforeach()
file(WRITE "${OUT}/settings/long.json" "{\"hotkey\": \"${long_text}\"}")
set(keys "")
foreach(i RANGE 1 20000)
  string(APPEND keys "\"key${i}\": ${i}, ")
endforeach()
file(WRITE "${OUT}/settings/many_keys.json" "{${keys}\"hotkey\": \"alt+x\"}")
