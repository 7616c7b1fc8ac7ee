# Builds a small project that uses cmake/layers.cmake and fails unless an
# include that breaks the table stops `cmake --build` before anything
# compiles, and the next build checks again once the source is put right.
#
#   cmake -DPROJECT_ROOT=<project folder> -DWORK=<scratch folder> -DGENERATOR=<name> -P fence_in_build.cmake
cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${PROJECT_ROOT}/cmake/layers.cmake" "${PROJECT_ROOT}/cmake/check_layers.cmake"
     DESTINATION "${tree}/cmake")
file(WRITE "${tree}/ARCHITECTURE.md" [=[
| Folder | Library | May include | Qt |
|---|---|---|---|
| `src/app` | `probe_app` | `src/ui` | no |
| `src/ui` | `probe_ui` | | no |
]=])
file(WRITE "${tree}/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.25)
project(fence_probe LANGUAGES CXX)
include(cmake/layers.cmake)
add_library(probe_ui STATIC src/ui/probe.cpp)
pathwick_layer(probe_ui)
]=])
file(WRITE "${tree}/src/app/app.h" "int app_value();\n")
set(probe "${tree}/src/ui/probe.cpp")
file(WRITE "${probe}" "#include \"../app/app.h\"\nint probe() { return 1; }\n")

set(failures "")
execute_process(COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${tree}" -B "${build}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the probe project does not configure:\n${out}${err}")
endif()

function(build_probe status_var output_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

build_probe(status output)
file(GLOB_RECURSE objects "${build}/*.o" "${build}/*.obj")
if(status EQUAL 0)
  list(APPEND failures "a build with an include from ui into app succeeded:\n${output}")
elseif(NOT output MATCHES "src/ui/probe.cpp:1: #include \"../app/app.h\": src/ui may not include src/app")
  list(APPEND failures "the build failed, but not for the include:\n${output}")
endif()
if(objects)
  list(APPEND failures "the build compiled before the check refused: ${objects}")
endif()

# Put right: the check runs again for the changed source and the build passes.
file(WRITE "${probe}" "int probe() { return 1; }\n")
build_probe(status output)
if(NOT status EQUAL 0)
  list(APPEND failures "the build still fails once the include is gone:\n${output}")
endif()

# Broken again without touching anything else: the changed source alone
# makes the next build check again.
file(WRITE "${probe}" "#include \"../app/app.h\"\nint probe() { return 2; }\n")
build_probe(status output)
if(status EQUAL 0)
  list(APPEND failures "an include added after a clean build was not checked:\n${output}")
endif()

if(failures)
  list(JOIN failures "\n" listing)
  message(FATAL_ERROR "${listing}")
endif()
