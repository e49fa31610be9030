# cmake -DLIBRARY=lib.so -P check_no_test_code.cmake
# Fails when the shipped library carries the test build's fault seam.
execute_process(COMMAND nm -C ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*(InjectFault|ClearFaults|g_faults)[^\n]*" found "${symbols}")
if(found)
  message(FATAL_ERROR "test-only code in ${LIBRARY}: ${found}")
endif()
