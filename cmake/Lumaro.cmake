# Helpers shared by the subsystem folders.

# One static library per source folder: every .cpp in it.
function(lumaro_subsystem folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(lumaro_${folder} STATIC ${srcs})
    target_include_directories(lumaro_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(lumaro_${folder} PUBLIC ${ARG_LINKS})
  else()
    add_library(lumaro_${folder} INTERFACE)
    target_include_directories(lumaro_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(lumaro_${folder} INTERFACE ${ARG_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMARO_LIBRARIES lumaro_${folder})
endfunction()

# One GoogleTest program per test folder, run under Wine as one ctest test.
function(lumaro_test_program folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${folder}_tests ${srcs})
  target_link_libraries(${folder}_tests PRIVATE ${ARG_LINKS} lumaro_test_support lumaro_test_guards gmock gtest_main)
  target_compile_definitions(${folder}_tests PRIVATE
    LUMARO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    LUMARO_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_test(NAME ${folder} COMMAND ${folder}_tests)
  set_tests_properties(${folder} PROPERTIES TIMEOUT 900)
endfunction()

# Test programs that open real windows share one wineserver and one Wine
# desktop: no two of them run at once (headless ones still run beside them).
function(lumaro_uses_display)
  set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_LOCK lumaro_display)
endfunction()

# A program run as a test that must exit 0, print a line matching each
# regular expression of EXPECT and none matching REJECT, and not crash
# (cmake/run_checked.cmake). COMMAND is the program (a target's file) and its
# arguments.
function(lumaro_checked_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;EXPECT;REJECT" ${ARGN})
  set(content "set(RUN ${CMAKE_BINARY_DIR}/wine-run.sh)\n")
  foreach(part COMMAND EXPECT REJECT)
    string(APPEND content "set(${part}")
    foreach(item IN LISTS ARG_${part})
      string(APPEND content " [==[${item}]==]")
    endforeach()
    string(APPEND content ")\n")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.check.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "${content}")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DCHECK=${script} -P ${CMAKE_SOURCE_DIR}/cmake/run_checked.cmake)
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()
