# CTest runs each GoogleTest program once per test suite (--gtest_filter=Suite.*)
# instead of once per test case. Start-up of a sanitized test program costs about
# half a second of CPU, which across ~900 cases was most of the test time; every
# case still runs, and a failing suite's output names the failing cases.
#
# Included by tests/CMakeLists.txt right after include(GoogleTest): it replaces
# gtest_discover_tests for the calls it understands (DISCOVERY_MODE,
# DISCOVERY_TIMEOUT, WORKING_DIRECTORY, TEST_PREFIX) and hands any other call
# to CMake's own version (_gtest_discover_tests). The suites are listed when
# ctest starts (the program is run with --gtest_list_tests), so new suites are
# picked up without reconfiguring. Set ZFN_TEST_PER_CASE=ON for one CTest test
# per case again.
#
# SUITES_PER_TEST n (default 1) puts up to n suites, in the program's order, into
# one CTest test named after all of them ("prog.A+B+C", run with
# --gtest_filter=A.*:B.*:C.*): for programs whose start costs more than most of
# their suites take (a sanitized analytics_tests starts in about half a second
# of CPU, most of it the loader's relocations and the sanitizers' set-up and
# leak scan). ctest -R Suite still selects the test that runs the suite, and a
# failure names its cases. SUITES_ALONE regex: the suites it matches keep a test
# of their own (the long ones, so that ctest -j spreads them). SUITES_LONG regex:
# the tests holding a suite it matches get a COST of 60 (seconds), so that
# ctest starts them among the first: a clean tree has no timings of earlier
# runs, and one of them started last would run alone on one core at the end;
# and a TIMEOUT of 900 s in place of ctest's default (--timeout): under the
# sanitizers on a busy machine they take minutes. SUITES_LONGEST regex: of the
# suites kept alone, those that take several minutes by themselves get a COST of
# 300, so that ctest starts them before every other (a suite of five minutes
# started after the others would hold the run for its whole length at the end).
include_guard(GLOBAL)

option(ZFN_TEST_PER_CASE "One CTest test per GoogleTest case (slower: one process each)" OFF)

function(gtest_discover_tests target)
  cmake_parse_arguments(_zd "" "DISCOVERY_MODE;DISCOVERY_TIMEOUT;WORKING_DIRECTORY;TEST_PREFIX;SUITES_PER_TEST;SUITES_ALONE;SUITES_LONG;SUITES_LONGEST" "" ${ARGN})
  if(ZFN_TEST_PER_CASE OR _zd_UNPARSED_ARGUMENTS)
    _gtest_discover_tests(${target} ${ARGN})
    return()
  endif()
  if(NOT _zd_DISCOVERY_TIMEOUT)
    set(_zd_DISCOVERY_TIMEOUT 60)
  endif()
  if(NOT _zd_WORKING_DIRECTORY)
    set(_zd_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT _zd_SUITES_PER_TEST)
    set(_zd_SUITES_PER_TEST 1)
  endif()
  set(_prefix "${_zd_TEST_PREFIX}")
  if(_prefix STREQUAL "")
    set(_prefix "${target}.")
  endif()
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${_script}" CONTENT "# Generated: one CTest test per GoogleTest suite (or per few) of ${target}.
set(_exe [==[$<TARGET_FILE:${target}>]==])
set(_wd [==[${_zd_WORKING_DIRECTORY}]==])
if(NOT EXISTS \"\${_exe}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
  return()
endif()
execute_process(COMMAND \"\${_exe}\" --gtest_list_tests
                WORKING_DIRECTORY \"\${_wd}\" TIMEOUT ${_zd_DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  # Listing failed: one test that runs the program in full, so the failure
  # and its output show up in the results.
  add_test([==[${target}]==] \"\${_exe}\")
  set_tests_properties([==[${target}]==] PROPERTIES WORKING_DIRECTORY \"\${_wd}\")
  return()
endif()
string(REPLACE \";\" \"\\\\;\" _out \"\${_out}\")
string(REPLACE \"\\n\" \";\" _lines \"\${_out}\")
set(_count 0)
set(_names \"\")
set(_filter \"\")
set(_grouped 0)
set(_long FALSE)
macro(_zfn_add_group)
  if(_grouped GREATER 0)
    add_test(\"${_prefix}\${_names}\" \"\${_exe}\" \"--gtest_filter=\${_filter}\")
    set_tests_properties(\"${_prefix}\${_names}\" PROPERTIES WORKING_DIRECTORY \"\${_wd}\")
    if(_long)
      set_tests_properties(\"${_prefix}\${_names}\" PROPERTIES COST 60 TIMEOUT 900)
    endif()
  endif()
  set(_names \"\")
  set(_filter \"\")
  set(_grouped 0)
  set(_long FALSE)
endmacro()
foreach(_line IN LISTS _lines)
  # Suite lines start in column 0 and end with a dot (typed and parameterised
  # suites may carry a comment); case lines are indented.
  if(_line MATCHES \"^([A-Za-z0-9_/]+)\\\\.( .*)?$\")
    set(_suite \"\${CMAKE_MATCH_1}\")
    math(EXPR _count \"\${_count} + 1\")
    if(_suite MATCHES \"^DISABLED_\" OR (NOT [==[${_zd_SUITES_ALONE}]==] STREQUAL \"\" AND _suite MATCHES [==[${_zd_SUITES_ALONE}]==]))
      set(_name \"${_prefix}\${_suite}\")
      add_test(\"\${_name}\" \"\${_exe}\" \"--gtest_filter=\${_suite}.*\")
      set_tests_properties(\"\${_name}\" PROPERTIES WORKING_DIRECTORY \"\${_wd}\")
      if(_suite MATCHES \"^DISABLED_\")
        set_tests_properties(\"\${_name}\" PROPERTIES DISABLED TRUE)
      elseif(NOT [==[${_zd_SUITES_LONGEST}]==] STREQUAL \"\" AND _suite MATCHES [==[${_zd_SUITES_LONGEST}]==])
        set_tests_properties(\"\${_name}\" PROPERTIES COST 300 TIMEOUT 900)
      elseif(NOT [==[${_zd_SUITES_LONG}]==] STREQUAL \"\" AND _suite MATCHES [==[${_zd_SUITES_LONG}]==])
        set_tests_properties(\"\${_name}\" PROPERTIES COST 60 TIMEOUT 900)
      endif()
      continue()
    endif()
    if(NOT [==[${_zd_SUITES_LONG}]==] STREQUAL \"\" AND _suite MATCHES [==[${_zd_SUITES_LONG}]==])
      set(_long TRUE)
    endif()
    if(_grouped GREATER 0)
      string(APPEND _names \"+\")
      string(APPEND _filter \":\")
    endif()
    string(APPEND _names \"\${_suite}\")
    string(APPEND _filter \"\${_suite}.*\")
    math(EXPR _grouped \"\${_grouped} + 1\")
    if(_grouped GREATER_EQUAL ${_zd_SUITES_PER_TEST})
      _zfn_add_group()
    endif()
  endif()
endforeach()
_zfn_add_group()
if(_count EQUAL 0)
  # A program without suites still runs once (and says so).
  add_test([==[${target}]==] \"\${_exe}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()
