# Runs a fuzz target's regression runner over its seeds with a temporary
# folder of its own, and fails when the runner fails or leaves files there.
# The folder is new, beside WORK, for this run alone.
get_filename_component(parent "${WORK}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND mktemp -d "${WORK}.XXXXXX" RESULT_VARIABLE made OUTPUT_VARIABLE work
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "can not make a folder beside ${WORK}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${work} ${RUNNER} ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the runner failed: ${rc}")
endif()
file(GLOB left ${work}/*)
if(left)
  message(FATAL_ERROR "the runner left files behind: ${left}")
endif()
file(REMOVE_RECURSE ${work})
