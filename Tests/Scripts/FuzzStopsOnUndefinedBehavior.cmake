# Runs the undefined-behaviour check target on a harmless input and on the
# one that overflows: the first must pass, the second must stop the run with
# the sanitizer's report. The inputs lie in a new folder beside WORK, for
# this run alone.
include(${CMAKE_CURRENT_LIST_DIR}/OwnWorkFolder.cmake)
file(WRITE ${work}/harmless "x")
file(WRITE ${work}/overflow "U")
execute_process(COMMAND ${TARGET} ${work}/harmless RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the harmless input failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${TARGET} ${work}/overflow RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "undefined behaviour did not stop the run: ${err}")
endif()
string(FIND "${err}" "signed integer overflow" report)
if(report EQUAL -1)
  message(FATAL_ERROR "no sanitizer report for the overflow: ${err}")
endif()
file(REMOVE_RECURSE ${work})
