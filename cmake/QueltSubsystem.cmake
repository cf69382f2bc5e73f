# Links every subsystem library whole into an executable, wherever it appears
# in the link, so that static registrations survive static linking. Called for
# each executable after all subsystems are known (see quelt_finish_links).
function(quelt_link_whole target)
  set_property(GLOBAL APPEND PROPERTY QUELT_WHOLE_LINK_TARGETS ${target})
endfunction()

function(quelt_finish_links)
  get_property(targets GLOBAL PROPERTY QUELT_WHOLE_LINK_TARGETS)
  get_property(libs GLOBAL PROPERTY QUELT_SUBSYSTEM_LIBRARIES)
  foreach(target IN LISTS targets)
    foreach(lib IN LISTS libs)
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    endforeach()
  endforeach()
endfunction()

# Test code needs line tables for its traces, not locals, and nothing of the
# optimiser: -O0 -g1 in place of -O2 -g cuts about 60% off the compile time of
# a test source (the engine code it calls stays optimised). Under the
# sanitizers the gap is wider still: an address-sanitized test source with the
# undefined-behaviour checks takes three times as long as one without them at
# -O0, so test sources keep the address checks and leave the undefined-
# behaviour checks to the engine's own sources. Every test source reads the
# test framework and the common standard headers from one precompiled header,
# made once by the test helpers' library.
function(quelt_test_compile_options target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0;-g1>")
  if(QUELT_SANITIZE_ADDRESS)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  if(QUELT_PRECOMPILED_HEADERS AND TARGET quelt_test_support AND NOT target STREQUAL "quelt_test_support")
    target_precompile_headers(${target} REUSE_FROM quelt_test_support)
  endif()
endfunction()

# A sanitized test process takes about 0.05 to 0.2 s of CPU to start and
# end, as long as many of its tests: in the sanitizer trees a test program
# runs as QUELT_TEST_SHARDS processes, each a shard of its tests in their
# order, where the plain tree runs one process a test (so that there each
# test shows that it passes alone). 0 there too is one process a test.
if(QUELT_SANITIZE_ADDRESS OR QUELT_SANITIZE_THREAD)
  set(quelt_default_shards 8)
else()
  set(quelt_default_shards 0)
endif()
set(QUELT_TEST_SHARDS ${quelt_default_shards} CACHE STRING
  "Processes per test program, each a shard of its tests (0: one process a test)")

# quelt_add_gtests(<target> [SHARDS <n>] [PROPERTIES <properties>...]): the
# tests of a GoogleTest program, one CTest test a test (listed when built),
# or with QUELT_TEST_SHARDS one a shard, named <target>.shard<i>of<n>, with
# room for all its tests in its timeout; SHARDS multiplies the count for a
# program of long tests.
function(quelt_add_gtests target)
  cmake_parse_arguments(ARG "" "SHARDS" "PROPERTIES" ${ARGN})
  if(NOT QUELT_TEST_SHARDS GREATER 0)
    # Listed when built, not when CTest starts: two CTest runs in one build
    # folder would both rewrite the list, and each read the other's half.
    gtest_discover_tests(${target} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
    return()
  endif()
  set(count ${QUELT_TEST_SHARDS})
  if(ARG_SHARDS)
    math(EXPR count "${count} * ${ARG_SHARDS}")
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    set(name ${target}.shard${i}of${count})
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${count} GTEST_SHARD_INDEX=${i})
  endforeach()
endfunction()

# ThreadSanitizer has nothing to check where one thread runs: the thread-
# sanitized tree builds and runs only the test sources that start threads or
# hand work to them, found by what they name (the pattern below: thread and
# job types, the loading, reading, upload and device-worker services), and
# leaves the rest to the other trees. A test source that starts threads
# through a name the pattern lacks belongs in the pattern.
option(QUELT_THREAD_TESTS_ONLY "Under ThreadSanitizer, build only the test sources that run threads" ON)
set(QUELT_THREAD_TEST_PATTERN
  "std::j?thread|std::async|<future>|pthread_create|Runtime/Core/(Jobs|Threads)/|[^A-Za-z]Thread[^A-Za-z]|JobQueue|ScheduleJob|JobFence|ParallelFor|AsyncRead|AsyncUpload|PreloadManager|LoadAsync|IntegrationQueue|LoadOperation|[Ww]orker|Threadable|GlobalEventQueue|MainThreadMessageQueue"
  CACHE STRING "What a test source names when it runs threads (CMake regular expression)")

# Keeps, in the list variable <var>, the test sources that run threads, and
# the ones among [SHARED <sources>...] that they build on (test classes that
# another test source defines), when the tree is thread-sanitized and
# QUELT_THREAD_TESTS_ONLY is on; else leaves it as it is.
function(quelt_thread_tests_only var)
  cmake_parse_arguments(ARG "" "" "SHARED" ${ARGN})
  if(NOT (QUELT_SANITIZE_THREAD AND QUELT_THREAD_TESTS_ONLY))
    return()
  endif()
  set(kept)
  foreach(f IN LISTS ${var})
    file(STRINGS ${f} hits REGEX "${QUELT_THREAD_TEST_PATTERN}" LIMIT_COUNT 1)
    if(hits)
      list(APPEND kept ${f})
    endif()
    # A source that starts a thread later joins the tree at the next build.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
  endforeach()
  if(kept)
    foreach(f IN LISTS ARG_SHARED)
      get_filename_component(f ${f} ABSOLUTE)
      if(NOT f IN_LIST kept)
        list(APPEND kept ${f})
      endif()
    endforeach()
  endif()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# quelt_subsystem(<name> [DEPENDS <libs>...] [LIBRARIES <external libs>...]
#                 [EXCLUDE <subfolders>...] [FOLDERS <sibling folders>...]
#                 [SHARED_TESTS <test sources>...])
#
# Builds the folder of the calling CMakeLists.txt into the static library
# quelt_<name>. Next to each source, <Name>Tests.cpp files form the test
# executable quelt_<name>_tests, <Name>Benchmarks.cpp the benchmark executable
# quelt_<name>_benchmarks and every <Name>Fuzz.cpp a libFuzzer target of its own.
# SHARED_TESTS names the test sources that define what others use.
function(quelt_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBRARIES;EXCLUDE;FOLDERS;SHARED_TESTS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  # Sibling folders that build into the same library.
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c ${folder}/*.h)
    list(APPEND all ${more})
  endforeach()
  # Subfolders to leave out: relative to this folder, or absolute (a sibling
  # folder's subfolder that builds into a library of its own).
  foreach(ex IN LISTS ARG_EXCLUDE)
    if(IS_ABSOLUTE "${ex}")
      list(FILTER all EXCLUDE REGEX "^${ex}/")
    else()
      list(FILTER all EXCLUDE REGEX "^${dir}/${ex}/")
    endif()
  endforeach()
  set(sources ${all})
  list(FILTER sources EXCLUDE REGEX "(Tests|Benchmarks|Fuzz)\\.cpp$")
  set(tests ${all})
  list(FILTER tests INCLUDE REGEX "Tests\\.cpp$")
  quelt_thread_tests_only(tests SHARED ${ARG_SHARED_TESTS})
  set(benches ${all})
  list(FILTER benches INCLUDE REGEX "Benchmarks\\.cpp$")
  set(fuzzers ${all})
  list(FILTER fuzzers INCLUDE REGEX "Fuzz\\.cpp$")

  set(lib quelt_${name})
  if(NOT sources)
    # A subsystem folder gets its library with its first source.
    return()
  endif()
  add_library(${lib} STATIC ${sources})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${ARG_DEPENDS} ${ARG_LIBRARIES} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QUELT_SUBSYSTEM_LIBRARIES ${lib})


  if(QUELT_BUILD_TESTS AND tests)
    add_executable(${lib}_tests ${tests})
    target_link_libraries(${lib}_tests PRIVATE quelt_test_support ${lib} GTest::gtest GTest::gmock)
    quelt_test_compile_options(${lib}_tests)
    quelt_link_whole(${lib}_tests)
    quelt_add_gtests(${lib}_tests PROPERTIES TIMEOUT 300)
  endif()
  if(QUELT_BUILD_BENCHMARKS AND benches)
    add_executable(${lib}_benchmarks ${benches})
    target_link_libraries(${lib}_benchmarks PRIVATE quelt_benchmark_support ${lib} benchmark::benchmark)
    quelt_link_whole(${lib}_benchmarks)
    if(QUELT_BUILD_TESTS)
      # One short run so that no benchmark rots; alone, so that the ratios
      # it prints are not skewed by tests running beside it.
      add_test(NAME ${lib}_benchmarks COMMAND ${lib}_benchmarks --benchmark_min_time=0.01)
      set_tests_properties(${lib}_benchmarks PROPERTIES RUN_SERIAL TRUE LABELS benchmark TIMEOUT 600)
    endif()
  endif()
  foreach(f IN LISTS fuzzers)
    get_filename_component(fname ${f} NAME_WE)
    if(QUELT_FUZZ)
      add_executable(${lib}_${fname} ${f})
      target_link_libraries(${lib}_${fname} PRIVATE ${lib})
      quelt_link_whole(${lib}_${fname})
      target_link_options(${lib}_${fname} PRIVATE -fsanitize=fuzzer)
    endif()
    # A fuzzer with a corpus folder also gets a plain runner that replays the
    # corpus as a test, in every build, in a temporary folder of its own.
    set(corpus ${PROJECT_SOURCE_DIR}/Tests/Corpus/${fname})
    if(QUELT_BUILD_TESTS AND QUELT_BUILD_FUZZ_REGRESSION AND IS_DIRECTORY ${corpus})
      set(runner ${lib}_${fname}_regression)
      # The main (compiled once for every runner) tests the fuzzer's optional
      # hooks, declared weak, for null.
      add_executable(${runner} ${f})
      target_link_libraries(${runner} PRIVATE quelt_fuzz_regression_main ${lib})
      # The engine code a seed reaches is in the libraries, optimised; the
      # runner's own source compiles in half the time without the optimiser,
      # with every sanitizer check, and replays its seeds in a few
      # milliseconds either way.
      target_compile_options(${runner} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0>")
      quelt_link_whole(${runner})
      add_test(NAME ${runner} COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:${runner}> -DCORPUS=${corpus}
               -DWORK=${PROJECT_BINARY_DIR}/Testing/${runner} -P ${PROJECT_SOURCE_DIR}/Tests/Scripts/FuzzRegression.cmake)
      set_tests_properties(${runner} PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()

# Writes build/Layers.txt for the layer test: one line per library of the
# tree (quelt_*: static, object, shared or header-only), "name|its direct
# quelt_* dependencies|its sources and headers|"subsystem" for a subsystem
# library", lists separated by ",". Called once every library is known.
function(quelt_write_layer_table)
  set(folders ${PROJECT_SOURCE_DIR})
  set(targets)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(more DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${more})
    get_property(here DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS here)
      get_target_property(type ${t} TYPE)
      if(t MATCHES "^quelt_" AND type MATCHES "^(STATIC|OBJECT|SHARED|INTERFACE)_LIBRARY$")
        list(APPEND targets ${t})
      endif()
    endforeach()
  endwhile()
  get_property(subsystems GLOBAL PROPERTY QUELT_SUBSYSTEM_LIBRARIES)
  set(table "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(public ${t} INTERFACE_LINK_LIBRARIES)
    list(APPEND links ${public})
    set(deps)
    foreach(l IN LISTS links)
      if(l IN_LIST targets AND NOT l IN_LIST deps)
        list(APPEND deps ${l})
      endif()
    endforeach()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(files)
    foreach(s IN LISTS sources)
      if(NOT IS_ABSOLUTE "${s}")
        set(s "${dir}/${s}")
      endif()
      cmake_path(NORMAL_PATH s)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${s}" inside)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${s}" generated)
      if(inside AND NOT generated AND s MATCHES "\\.(h|c|cpp)$")
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${s})
        list(APPEND files ${rel})
      endif()
    endforeach()
    string(REPLACE ";" "," deps "${deps}")
    string(REPLACE ";" "," files "${files}")
    set(kind "")
    if(t IN_LIST subsystems)
      set(kind subsystem)
    endif()
    string(APPEND table "${t}|${deps}|${files}|${kind}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/Layers.txt.new "${table}")
  file(COPY_FILE ${PROJECT_BINARY_DIR}/Layers.txt.new ${PROJECT_BINARY_DIR}/Layers.txt ONLY_IF_DIFFERENT)
  file(REMOVE ${PROJECT_BINARY_DIR}/Layers.txt.new)
endfunction()
