# Configures the source tree ROOT the way Tools/bench.sh does (benchmarks
# without the tests) into a fresh folder below WORK, and fails when the
# configuration does. The folder is removed afterwards.
string(RANDOM LENGTH 12 suffix)
set(folder "${WORK}/configure-${suffix}")
file(REMOVE_RECURSE "${folder}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${ROOT} -B ${folder} -G Ninja -DQUELT_BUILD_TESTS=OFF -DQUELT_BUILD_BENCHMARKS=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${folder}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring without the tests failed (${result}):\n${errors}")
endif()
