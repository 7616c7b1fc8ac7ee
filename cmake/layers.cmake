# Each folder under src/ is a layer (see the table in ARCHITECTURE.md, which
# tests/layers checks every #include against). Every layer's headers are
# included from one root, src/, as "db/note_store.h": there are no copies or
# links of the source folders, so diagnostics and an IDE's jumps land in the
# real files.
#
#   pathwick_layer(<target>)
function(pathwick_layer target)
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()
