# SPDX-License-Identifier: Apache-2.0
# blob_package(<name> SOURCES files... HEADERS files... [DEPS targets...])
# One static library per package folder, from the sources and headers listed
# (an interface library when there are no sources). Includes are rooted at
# src/, so code writes #include "lzss/compressor.hpp", but each package has
# an include root of its own: build/include/<name>/ holds links to exactly
# the headers it lists, under their src/ path. A target therefore sees the
# headers of the packages it links (DEPS, and theirs) and no others;
# scripts/check-includes checks that every package names in DEPS each
# package it includes (the list of packages is build/packages.txt).
#
# A package whose write half needs a library the read side must not carry
# builds that half as a second target of the same folder, with its own
# SOURCES and HEADERS.
set(BLOB_PACKAGES_FILE ${PROJECT_BINARY_DIR}/packages.txt)
file(WRITE ${BLOB_PACKAGES_FILE} "")

# blob_include_root(<target> <scope> headers...): the target's include root
# with links to the listed headers of the current folder.
function(blob_include_root target scope)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  file(MAKE_DIRECTORY ${root}/${rel})
  foreach(h ${ARGN})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${root}/${rel}/${h} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

function(blob_package name)
  cmake_parse_arguments(P "" "" "SOURCES;HEADERS;DEPS" ${ARGN})
  list(TRANSFORM P_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    blob_include_root(${name} PUBLIC ${P_HEADERS})
    target_link_libraries(${name} PUBLIC ${P_DEPS} PRIVATE blob_warnings)
    target_compile_features(${name} PUBLIC cxx_std_20)
  else()
    add_library(${name} INTERFACE)
    blob_include_root(${name} INTERFACE ${P_HEADERS})
    target_link_libraries(${name} INTERFACE ${P_DEPS})
    target_compile_features(${name} INTERFACE cxx_std_20)
  endif()
  # name <tab> folder <tab> files <tab> headers <tab> package deps
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  list(FILTER P_DEPS INCLUDE REGEX "^blob_")
  string(REPLACE ";" " " s "${P_SOURCES}")
  string(REPLACE ";" " " h "${P_HEADERS}")
  string(REPLACE ";" " " d "${P_DEPS}")
  file(APPEND ${BLOB_PACKAGES_FILE} "${name}\t${rel}\t${s}\t${h}\t${d}\n")
endfunction()

# blob_test(<name> SOURCES files... [DEPS targets...])
# One GoogleTest executable per test folder.
function(blob_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} blob_testsupport GTest::gtest_main blob_warnings)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
