# Runs a fuzz target's regression runner over its seeds with a temporary
# folder of its own, and fails when the runner fails or leaves files there.
# The folder is new, beside WORK, for this run alone.
include(${CMAKE_CURRENT_LIST_DIR}/OwnWorkFolder.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${work} ${RUNNER} ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the runner failed: ${rc}")
endif()
file(GLOB left ${work}/*)
if(left)
  message(FATAL_ERROR "the runner left files behind: ${left}")
endif()
file(REMOVE_RECURSE ${work})
