# SPDX-License-Identifier: Apache-2.0
# Installation: the two shared libraries, their headers, pkg-config files and
# a CMake package (find_package(blobcodec) -> blobcodec::squeezer, blobcodec::expander).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# RUNPATH: blobtool links no library of this project dynamically, so it
# needs none; a host built against an installed prefix finds the libraries
# through the RUNPATH its own build gives it (CMake adds the imported
# targets' folder; with pkg-config, -Wl,-rpath,$(pkg-config --variable=libdir
# squeezer)), LD_LIBRARY_PATH, or the loader cache (ldconfig): README.md,
# "Using the libraries from a host".

# cmake --install after a build of some targets only (blobtool alone, say)
# builds the two libraries first, so that they are always there to install.
install(CODE "
  if(NOT EXISTS \"$<TARGET_FILE:squeezer>\" OR NOT EXISTS \"$<TARGET_FILE:expander>\")
    message(STATUS \"Building libsqueezer and libexpander to install them\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\" --target squeezer expander
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"building libsqueezer and libexpander failed\")
    endif()
  endif()")

install(TARGETS squeezer expander EXPORT blobcodecTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${BLOB_GENERATED_INCLUDE}/blobcodec_version.h ${PROJECT_SOURCE_DIR}/include/blobcodec_errors.h
              ${PROJECT_SOURCE_DIR}/include/blobcodec_api.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT blobcodecTargets NAMESPACE blobcodec:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/blobcodec)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/templates/blobcodecConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/blobcodecConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/blobcodec)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/blobcodecConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/blobcodecConfig.cmake ${PROJECT_BINARY_DIR}/blobcodecConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/blobcodec)

foreach(lib squeezer expander)
  set(PC_NAME ${lib})
  if(lib STREQUAL "squeezer")
    set(PC_DESCRIPTION "Compresses Ethereum blocks into blobs of field-element words")
  else()
    set(PC_DESCRIPTION "Reads blobs of field-element words back into Ethereum blocks")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/lib.pc.in ${PROJECT_BINARY_DIR}/${lib}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
