# SPDX-License-Identifier: Apache-2.0
# blob_package(<name> [SOURCES files...] [EXCLUDE files...] [DEPS targets...])
# One static library per package folder, built from every .cpp in the folder
# (an interface library while the folder holds headers only). Includes are
# rooted at src/, so code writes #include "lzss/compressor.hpp".
#
# A package whose write half needs a library the read side must not carry
# builds that half as a second target of the same folder: the folder's main
# target lists those files under EXCLUDE, the half names them under SOURCES.
function(blob_package name)
  cmake_parse_arguments(P "" "" "SOURCES;EXCLUDE;DEPS" ${ARGN})
  if(P_SOURCES)
    list(TRANSFORM P_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(excluded ${P_EXCLUDE})
      list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${P_DEPS} PRIVATE blob_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${P_DEPS})
  endif()
endfunction()

# blob_test(<name> [DEPS targets...])
# One GoogleTest executable per test folder, built from every *_test.cpp in it.
function(blob_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} blob_testsupport GTest::gtest_main blob_warnings)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
