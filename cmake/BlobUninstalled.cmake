# SPDX-License-Identifier: Apache-2.0
# pkg-config files for the build tree (build/pkgconfig-uninstalled/*-uninstalled.pc),
# so that hosts such as the Go package build and run against the libraries just
# built, with no install step: pkg-config prefers NAME-uninstalled.pc when it is
# on PKG_CONFIG_PATH, and the rpath lets the host find the library at run time.
foreach(lib squeezer expander)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig-uninstalled/${lib}-uninstalled.pc CONTENT
"libdir=$<TARGET_FILE_DIR:${lib}>

Name: ${lib}
Description: ${lib} in the build tree of blobcodec
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} -l${lib} -Wl,-rpath,\${libdir}
Cflags: -I${PROJECT_SOURCE_DIR}/include -I${BLOB_GENERATED_INCLUDE}
")
endforeach()
