# Shared helpers for the project's CMake files.

set(SHOWROOM_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures)
set(SHOWROOM_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)

# Environment every test runs in: software GL without a display, drawing on
# the calling thread as the program does, OpenAL's null output, and the
# source tree's fixtures and resources.
set(SHOWROOM_TEST_ENV
  "EGL_PLATFORM=surfaceless"
  "LIBGL_ALWAYS_SOFTWARE=1"
  "LP_NUM_THREADS=0"
  "ALSOFT_DRIVERS=null"
  "SHOWROOM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "SHOWROOM_FIXTURES=${SHOWROOM_FIXTURES_DIR}"
  "SHOWROOM_RESOURCES=${SHOWROOM_RESOURCES_DIR}"
  "SHOWROOM_BUILD_DIR=${CMAKE_BINARY_DIR}")

# The main of every test binary (a private data and cache folder per process).
# It also puts the environment above in place for a test run straight from the
# shell; ctest hands the discovered tests only the first entry of a list.
set(_env_lines "")
foreach(entry IN LISTS SHOWROOM_TEST_ENV)
  string(APPEND _env_lines "    \"${entry}\",\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/TestEnvironment.inc
  CONTENT "${_env_lines}" @ONLY)
add_library(showroom_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
target_include_directories(showroom_test_main PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(showroom_test_main PUBLIC GTest::gtest plat_foundation)

# showroom_library(NAME SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
function(showroom_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_LIBS})
endfunction()

# showroom_test(NAME LABEL label SOURCES ... [LIBS ...] [TIMEOUT seconds] [SERIAL]
#               [WHOLE_STACKS])
# A GoogleTest binary; each of its cases becomes a ctest test with the label,
# so `ctest -L label` runs one subsystem. WHOLE_STACKS: under the leak check,
# its allocations are unwound whole, through the system libraries built
# without frame pointers, for a program whose third-party leaks the
# suppressions name by those libraries' functions (a frame-pointer walk stops
# at the first such frame). It costs an unwind per allocation, many times a
# frame-pointer walk's, so only the programs that need it pay.
function(showroom_test name)
  cmake_parse_arguments(T "SERIAL;WHOLE_STACKS" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} showroom_test_main GTest::gmock GTest::gtest Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    SHOWROOM_FIXTURES_DIR="${SHOWROOM_FIXTURES_DIR}"
    SHOWROOM_RESOURCES_DIR="${SHOWROOM_RESOURCES_DIR}"
    SHOWROOM_BUILD_DIR="${CMAKE_BINARY_DIR}")
  # Before the environment list: a discovered test keeps only that list's
  # first entry, and what follows it is misread.
  set(props LABELS ${T_LABEL})
  if(T_WHOLE_STACKS)
    list(APPEND props ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
  list(APPEND props ENVIRONMENT "${SHOWROOM_TEST_ENV}" TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # tests-<label> builds every test binary of one label (and what they
  # need), so a build that runs only some labels compiles only those.
  if(NOT TARGET tests-${T_LABEL})
    add_custom_target(tests-${T_LABEL})
  endif()
  add_dependencies(tests-${T_LABEL} ${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
