# Run after a test program is linked: lists its test suites and writes a CTest
# file with one test per suite ("<prefix><Suite>", running "--gtest_filter=<Suite>.*").
# One process per suite instead of one per case: starting a sanitizer build
# costs more than most cases. GoogleTest names every failing case in the output.
# Inputs: PROGRAM, PREFIX, CTEST_FILE, TESTS_VAR, TIMEOUT.
execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result
  TIMEOUT 300)
if(NOT _result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "listing the tests of ${PROGRAM} failed (${_result}):\n${_listing}\n${_errors}")
endif()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_out "set(${TESTS_VAR})\n")
foreach(_line IN LISTS _lines)
  # A suite line: "Suite." or "Prefix/Suite." with an optional "  # TypeParam = ..."; cases are indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(_test "${PREFIX}${_suite}")
    string(APPEND _out
           "add_test([==[${_test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
           "set_tests_properties([==[${_test}]==] PROPERTIES TIMEOUT ${TIMEOUT})\n"
           "list(APPEND ${TESTS_VAR} [==[${_test}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${_out}")
