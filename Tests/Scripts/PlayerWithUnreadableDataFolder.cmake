# Copies the player next to a data folder that is there but can not be read
# and checks that it says so (exit code 1) instead of "Data folder not found":
# a file in the folder's place, a folder in the global managers' file's place
# and, where a process can lose the right to read, a folder without
# permissions (as root the player runs as "nobody").
# Everything happens in a new folder of this run's own, in a place that
# "nobody" can enter: a build folder may lie below one it can not (root's
# home), and then the player could not even find its data folder.
get_filename_component(name ${PLAYER} NAME)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETPRIV setpriv)
set(as_nobody ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)

# The first temporary folder that can be made (and, as root, that "nobody"
# can enter), or none.
get_filename_component(beside_build "${WORK}" DIRECTORY)
set(work "")
foreach(base "$ENV{TMPDIR}" /tmp /var/tmp "${beside_build}")
  if(base STREQUAL "" OR NOT IS_DIRECTORY "${base}")
    continue()
  endif()
  execute_process(COMMAND mktemp -d "${base}/UnreadableDataFolder.XXXXXX"
                  RESULT_VARIABLE made OUTPUT_VARIABLE candidate OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT made EQUAL 0)
    continue()
  endif()
  if(NOT uid STREQUAL "0" OR NOT SETPRIV)
    set(work "${candidate}")
    break()
  endif()
  execute_process(COMMAND chmod 755 "${candidate}")
  execute_process(COMMAND ${as_nobody} test -x "${candidate}" RESULT_VARIABLE enters)
  if(enters EQUAL 0)
    set(work "${candidate}")
    break()
  endif()
  file(REMOVE_RECURSE "${candidate}")
endforeach()
if(work STREQUAL "")
  message(FATAL_ERROR "no temporary folder could be made")
endif()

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
file(MAKE_DIRECTORY ${work}/file)
file(COPY ${PLAYER} DESTINATION ${work}/file)
file(WRITE ${work}/file/${name}_Data "not a folder")
expect_unreadable(${work}/file/${name}_Data "Not a directory" ${work}/file/${name} -batchmode)

# A folder in the global managers' file's place: that file is named.
file(MAKE_DIRECTORY ${work}/managers/${name}_Data/globalgamemanagers)
file(COPY ${PLAYER} DESTINATION ${work}/managers)
expect_unreadable(${work}/managers/${name}_Data/globalgamemanagers "Is a directory" ${work}/managers/${name} -batchmode)

# A folder that holds the global managers but may not be looked into.
file(MAKE_DIRECTORY ${work}/denied/${name}_Data)
file(COPY ${PLAYER} DESTINATION ${work}/denied)
file(WRITE ${work}/denied/${name}_Data/globalgamemanagers "")
execute_process(COMMAND chmod 000 ${work}/denied/${name}_Data)
set(skipped "")
if(NOT uid STREQUAL "0")
  expect_unreadable(${work}/denied/${name}_Data "Permission denied" ${work}/denied/${name} -batchmode)
elseif(NOT SETPRIV)
  set(skipped "SKIP: no setpriv to run the player without root's right to read every folder")
else()
  execute_process(COMMAND ${as_nobody} test -x "${work}/denied" RESULT_VARIABLE enters)
  if(enters EQUAL 0)
    expect_unreadable(${work}/denied/${name}_Data "Permission denied" ${as_nobody} ${work}/denied/${name} -batchmode)
  else()
    set(skipped "SKIP: no temporary folder that \"nobody\" can enter, for the folder without permissions")
  endif()
endif()
execute_process(COMMAND chmod 700 ${work}/denied/${name}_Data)
file(REMOVE_RECURSE ${work})
if(skipped)
  message("${skipped}")
endif()
