# Runs a fuzz target's regression runner over its seeds with a temporary
# folder of its own, and fails when the runner fails or leaves files there.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK} ${RUNNER} ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the runner failed: ${rc}")
endif()
file(GLOB left ${WORK}/*)
if(left)
  message(FATAL_ERROR "the runner left files behind: ${left}")
endif()
file(REMOVE_RECURSE ${WORK})
