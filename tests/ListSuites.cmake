# Run after a test program is linked: lists its test suites and writes a CTest
# file with one test per suite ("<prefix><Suite>", running "--gtest_filter=<Suite>.*").
# One process per suite instead of one per case: starting a sanitizer build
# costs more than most cases. GoogleTest names every failing case in the output.
# A suite named in SPLIT (comma-separated) whose cases take long gets one test
# per case instead ("<prefix><Suite>.<Case>"), so that they run in parallel.
# Inputs: PROGRAM, PREFIX, CTEST_FILE, TESTS_VAR, TIMEOUT, SPLIT.
cmake_minimum_required(VERSION 3.25)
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
string(REPLACE "," ";" _split "${SPLIT}")

function(_add_test name filter)
  string(APPEND _out
         "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT})\n"
         "list(APPEND ${TESTS_VAR} [==[${name}]==])\n")
  set(_out "${_out}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_out "set(${TESTS_VAR})\n")
set(_suite "")
set(_percase FALSE)
foreach(_line IN LISTS _lines)
  # A suite line: "Suite." or "Prefix/Suite." with an optional "  # TypeParam = ...";
  # its cases follow, indented, with an optional "  # GetParam() = ...".
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    set(_percase FALSE)
    if(_suite MATCHES "^DISABLED_")
      set(_suite "")
    elseif(_suite IN_LIST _split)
      set(_percase TRUE)
    else()
      _add_test("${PREFIX}${_suite}" "${_suite}.*")
    endif()
  elseif(_percase AND _line MATCHES "^  ([^ #]+)( +#.*)?$")
    set(_case "${CMAKE_MATCH_1}")
    if(NOT _case MATCHES "^DISABLED_")
      _add_test("${PREFIX}${_suite}.${_case}" "${_suite}.${_case}")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${_out}")
