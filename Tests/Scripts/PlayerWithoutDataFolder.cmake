# Copies the player into an empty folder and checks that it stops with the
# start-up failure for a missing data folder: the "Error" dialog with the
# detail, recorded on the standard error stream.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${PLAYER} DESTINATION ${WORK})
get_filename_component(name ${PLAYER} NAME)
# An empty "_Data" folder is not a data folder.
file(MAKE_DIRECTORY ${WORK}/${name}_Data)
execute_process(COMMAND ${WORK}/${name} -batchmode RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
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
