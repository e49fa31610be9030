# Sanitizers and fuzz targets.
#
# SUITE_SANITIZE builds everything (GoogleTest too) with AddressSanitizer
# and UndefinedBehaviorSanitizer, stopping at the first report.
# SUITE_FUZZ (clang only) adds libFuzzer's coverage to everything and
# builds a libFuzzer binary per fuzz target.  Without it each target is
# still built as a replay program, so the seeds and the saved crash inputs
# run as tests in every build.

option(SUITE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SUITE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(SUITE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "SUITE_FUZZ needs clang (libFuzzer); this is ${CMAKE_CXX_COMPILER_ID}")
endif()

if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # The runtime as a shared object, so that libraries linked with
  # --no-undefined find its symbols; found through the run path.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(asan_runtime_dir ${asan_runtime} DIRECTORY)
  add_link_options(-fsanitize=address,undefined -shared-libsan -Wl,-rpath,${asan_runtime_dir})
endif()
if(SUITE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  # libFuzzer as a plain archive: through -fsanitize=fuzzer the driver puts
  # the C++ library ahead of the shared sanitizer runtime, which must load
  # first.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE SUITE_LIBFUZZER OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(SUITE_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)
set(SUITE_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz/targets.txt)
file(WRITE ${SUITE_FUZZ_LIST} "")

# suite_fuzz_target(name SOURCES ... [LIBS ...]) - SOURCES define
# LLVMFuzzerTestOneInput.  fuzz/corpus/<name>/ holds the seeds,
# fuzz/regressions/<name>/ the minimised inputs of past crashes, and
# fuzz/dict/<name>.dict the format's keywords when it has some.
function(suite_fuzz_target name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${SUITE_FUZZ_DIR}/corpus/${name})
  set(regressions ${SUITE_FUZZ_DIR}/regressions/${name})
  if(BUILD_TESTING)
    add_executable(fuzz-${name}-replay ${A_SOURCES} ${SUITE_FUZZ_DIR}/replay_main.cpp)
    suite_warnings(fuzz-${name}-replay)
    target_link_libraries(fuzz-${name}-replay PRIVATE ${A_LIBS})
    add_test(NAME fuzz.${name}.replay COMMAND fuzz-${name}-replay ${corpus} ${regressions})
    set_tests_properties(fuzz.${name}.replay PROPERTIES LABELS unit TIMEOUT 300)
  endif()
  if(SUITE_FUZZ)
    add_executable(fuzz-${name} ${A_SOURCES})
    suite_warnings(fuzz-${name})
    target_link_libraries(fuzz-${name} PRIVATE ${A_LIBS} ${SUITE_LIBFUZZER})
    # name, binary, seed folder[, dictionary]: read by scripts/fuzz-smoke
    # and scripts/fuzz-long.
    set(line "${name} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fuzz-${name} ${corpus}")
    if(EXISTS ${SUITE_FUZZ_DIR}/dict/${name}.dict)
      string(APPEND line " ${SUITE_FUZZ_DIR}/dict/${name}.dict")
    endif()
    file(APPEND ${SUITE_FUZZ_LIST} "${line}\n")
  endif()
endfunction()
