# Each source folder under src/ is a layer and a library. A library sees the
# headers of its own folder and of the layers it links, nothing else: its
# folder is exposed through an include root of its own in the build tree
# (a symbolic link), so `#include "app/..."` in src/ui fails to compile.
#
#   pathwick_expose_layer(<target> <folder under src>)
function(pathwick_expose_layer target folder)
  set(include_root "${CMAKE_BINARY_DIR}/layer_include/${target}")
  get_filename_component(link_parent "${include_root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${link_parent}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${include_root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${include_root}")
endfunction()
