# Runs BENCH (search_bench) at DEPTH with no input and fails unless it ends normally
# and prints the node signature NODES.
execute_process(COMMAND ${BENCH} ${DEPTH}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "${BENCH} ${DEPTH} ended with ${rc}\n${out}${err}")
endif()
if(NOT out MATCHES "signature \\(total nodes\\): ([0-9]+)\n")
  message(FATAL_ERROR "no signature line in the output of ${BENCH} ${DEPTH}\n${out}${err}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL NODES)
  message(FATAL_ERROR "node signature at depth ${DEPTH}: ${CMAKE_MATCH_1}, expected ${NODES}: the search tree changed")
endif()
message(STATUS "node signature at depth ${DEPTH}: ${NODES}")
