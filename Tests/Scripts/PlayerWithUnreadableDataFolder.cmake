# Copies the player next to a data folder that is there but can not be read
# and checks that it says so (exit code 1) instead of "Data folder not found":
# a file in the folder's place, and, where a process can lose the right to
# read, a folder without permissions (as root the player runs as "nobody").
file(REMOVE_RECURSE ${WORK})
get_filename_component(name ${PLAYER} NAME)

function(expect_unreadable folder reason)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "expected exit code 1, got ${rc}: ${err}")
  endif()
  string(FIND "${err}" "'${folder}' can not be read: ${reason}" detail)
  string(FIND "${err}" "Data folder can not be read" final)
  string(FIND "${err}" "Data folder not found" notFound)
  if(detail EQUAL -1 OR final EQUAL -1 OR NOT notFound EQUAL -1)
    message(FATAL_ERROR "unexpected message: ${err}")
  endif()
endfunction()

# A file where the folder should be.
file(MAKE_DIRECTORY ${WORK}/file)
file(COPY ${PLAYER} DESTINATION ${WORK}/file)
file(WRITE ${WORK}/file/${name}_Data "not a folder")
expect_unreadable(${WORK}/file/${name}_Data "Not a directory" ${WORK}/file/${name} -batchmode)

# A folder that holds the global managers but may not be looked into.
file(MAKE_DIRECTORY ${WORK}/denied/${name}_Data)
file(COPY ${PLAYER} DESTINATION ${WORK}/denied)
file(WRITE ${WORK}/denied/${name}_Data/globalgamemanagers "")
execute_process(COMMAND chmod 000 ${WORK}/denied/${name}_Data)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETPRIV setpriv)
if(NOT uid STREQUAL "0")
  expect_unreadable(${WORK}/denied/${name}_Data "Permission denied" ${WORK}/denied/${name} -batchmode)
elseif(SETPRIV)
  expect_unreadable(${WORK}/denied/${name}_Data "Permission denied" ${SETPRIV} --reuid=65534 --regid=65534
                    --clear-groups ${WORK}/denied/${name} -batchmode)
endif()
execute_process(COMMAND chmod 700 ${WORK}/denied/${name}_Data)
file(REMOVE_RECURSE ${WORK})
