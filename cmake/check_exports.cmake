# cmake -DLIBRARY=lib.so -DEXPORTS="a;b" -P check_exports.cmake
# Fails unless the library's dynamic symbol table defines exactly the names
# in EXPORTS (in nm's order, which is by name).
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL EXPORTS)
  message(FATAL_ERROR "exports: ${names}; expected: ${EXPORTS}")
endif()
message(STATUS "exports: ${names}")
