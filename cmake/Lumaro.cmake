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
  target_link_libraries(${folder}_tests PRIVATE ${ARG_LINKS} lumaro_test_support gmock gtest_main)
  target_compile_definitions(${folder}_tests PRIVATE
    LUMARO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    LUMARO_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_test(NAME ${folder} COMMAND ${folder}_tests)
  set_tests_properties(${folder} PROPERTIES TIMEOUT 900)
endfunction()
