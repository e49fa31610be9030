# Helpers shared by every folder: warnings, libraries, tests, benchmarks.

find_package(Threads REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/Fuzz.cmake)
find_package(SQLite3 REQUIRED)

# GoogleTest is built from Debian's source package, so that the 32-bit build
# gets a matching copy.
if(BUILD_TESTING AND NOT TARGET gtest)
  set(SUITE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${SUITE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
endif()

if(SUITE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# Our code builds without a warning.
function(suite_warnings target)
  # Designated initializers may leave members at their defaults.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)
endfunction()

# suite_library(name [SHARED|STATIC] SOURCES ... [LIBS ...] [INCLUDES ...])
function(suite_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  suite_warnings(${name})
  if(A_INCLUDES)
    target_include_directories(${name} PUBLIC ${A_INCLUDES})
  endif()
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# suite_test(name SOURCES ... [LIBS ...]) - one GoogleTest binary, each test
# case run by CTest in a process of its own (fresh clock, fresh registry).
function(suite_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  suite_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} suite_test_main GTest::gmock)
  set(labels unit)
  if(A_LABELS)
    set(labels ${A_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

# suite_benchmark(name SOURCES ... [LIBS ...]) - native builds only.
function(suite_benchmark name)
  if(NOT SUITE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  suite_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark_main)
endfunction()

# suite_resources(target script.rc [INCLUDES dir...]) - compiles a module's
# resource script into the target (headers it includes are looked up beside
# it, then in the INCLUDES folders).
function(suite_resources target script)
  cmake_parse_arguments(A "" "" "INCLUDES" ${ARGN})
  set(extra)
  foreach(dir IN LISTS A_INCLUDES)
    list(APPEND extra -I ${dir})
  endforeach()
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(abs ${script} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_rc.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:suite-rc> ${abs} ${out} -I ${CMAKE_CURRENT_SOURCE_DIR} ${extra}
    DEPENDS suite-rc ${abs}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
