# Makes a new folder beside WORK for this run alone and names it in `work`:
# two runs in one build folder must not share one.
get_filename_component(parent "${WORK}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND mktemp -d "${WORK}.XXXXXX" RESULT_VARIABLE made OUTPUT_VARIABLE work
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "can not make a folder beside ${WORK}")
endif()
