# Checks that no source includes a header of a library above its own, so
# that each library links only what lies below it. ROOT is the source tree.
# Each entry: folder (sub-folders listed earlier are their own layer), then
# the folders it may include from.
set(layers
  "Runtime/Core|Runtime/Core"
  "Runtime/Serialization/Transfer|Runtime/Core,Runtime/Serialization/Transfer"
  "Runtime/Objects|Runtime/Core,Runtime/Serialization/Transfer,Runtime/Objects"
  "Runtime/Storage|Runtime/Core,Runtime/Storage"
  "Runtime/Serialization|Runtime/Core,Runtime/Serialization,Runtime/Objects,Runtime/Storage")
set(bad "")
foreach(layer IN LISTS layers)
  string(REPLACE "|" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${ROOT} ${f})
    # A sub-folder with a layer of its own is checked under that layer.
    if(folder STREQUAL "Runtime/Serialization" AND rel MATCHES "^Runtime/Serialization/Transfer/")
      continue()
    endif()
    file(STRINGS ${f} includes REGEX "^#include \"Runtime/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(a IN LISTS allowed)
        string(FIND "${header}" "${a}/" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND bad "\n  ${rel}: ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes from a higher layer:${bad}")
endif()
