# Copies the player into an empty folder and checks that it stops with the
# start-up failure for a missing data folder: the "Error" dialog with the
# detail, recorded on the standard error stream. The folder is new, beside
# WORK, for this run alone: two runs in one build folder must not share one.
include(${CMAKE_CURRENT_LIST_DIR}/OwnWorkFolder.cmake)
file(COPY ${PLAYER} DESTINATION ${work})
get_filename_component(name ${PLAYER} NAME)
# An empty "_Data" folder is not a data folder.
file(MAKE_DIRECTORY ${work}/${name}_Data)
execute_process(COMMAND ${work}/${name} -batchmode RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit code 1, got ${rc}")
endif()
# The player writes no header of its own.
if(out MATCHES "Quelt Player \\[version")
  message(FATAL_ERROR "unexpected banner in: ${out}")
endif()
string(FIND "${err}" "There should be '${name}_Data'" detail)
string(FIND "${err}" "folder next to the executable" detail2)
string(FIND "${err}" "Data folder not found" final)
if(detail EQUAL -1 OR detail2 EQUAL -1 OR final EQUAL -1)
  message(FATAL_ERROR "unexpected message: ${err}")
endif()
file(REMOVE_RECURSE ${work})
