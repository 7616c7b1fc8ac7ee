# Runs one fuzz target over its seeds for FUZZ_SECONDS (environment; 5 by
# default). New inputs go to a corpus in the build folder, never the seeds.
#   cmake -DFUZZER=PROGRAM -DSEEDS=DIR -DGENERATED=DIR -DWORK=DIR -P run_fuzzer.cmake
set(seconds 5)
if(DEFINED ENV{FUZZ_SECONDS})
  set(seconds $ENV{FUZZ_SECONDS})
endif()
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/tmp")
set(ENV{TMPDIR} "${WORK}/tmp")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${seconds} -max_len=1100000 -timeout=20
          -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=${WORK}/
          "${WORK}/corpus" "${SEEDS}" "${GENERATED}"
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${WORK}/tmp")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} ended with status ${status}; an input it found failing "
                      "is kept in ${WORK} (crash-*, leak-*, timeout-*, oom-*)")
endif()
