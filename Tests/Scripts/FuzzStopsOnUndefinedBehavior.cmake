# Runs the undefined-behaviour check target on a harmless input and on the
# one that overflows: the first must pass, the second must stop the run with
# the sanitizer's report.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/harmless "x")
file(WRITE ${WORK}/overflow "U")
execute_process(COMMAND ${TARGET} ${WORK}/harmless RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the harmless input failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${TARGET} ${WORK}/overflow RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "undefined behaviour did not stop the run: ${err}")
endif()
string(FIND "${err}" "signed integer overflow" report)
if(report EQUAL -1)
  message(FATAL_ERROR "no sanitizer report for the overflow: ${err}")
endif()
