# SPDX-License-Identifier: Apache-2.0
# The WebAssembly build (emcmake cmake, driven by scripts/build-js): the read
# side only, libexpander's context interface and the packages it links, as
# the module of the npm package in js/. The libraries it links come built
# for wasm32 under BLOB_WASM_DEPS (include/ and lib/); the write side's
# libraries (secp256k1, spdlog) are not built for it, so their targets stand
# empty and the targets that need them are never built (EXCLUDE_FROM_ALL).
set(BLOB_WASM_DEPS "" CACHE PATH "Prefix of the wasm32 builds of Crypto++, GMP, fmt and libdivsufsort")
if(NOT EXISTS "${BLOB_WASM_DEPS}/include/gmp.h")
  message(FATAL_ERROR "BLOB_WASM_DEPS must name the wasm32 dependency prefix (scripts/build-js makes it)")
endif()

function(blob_wasm_dep target lib)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${BLOB_WASM_DEPS}/lib/${lib}
                                             INTERFACE_INCLUDE_DIRECTORIES ${BLOB_WASM_DEPS}/include)
endfunction()
blob_wasm_dep(fmt::fmt libfmt.a)
blob_wasm_dep(PkgConfig::CRYPTOPP libcryptopp.a)
blob_wasm_dep(PkgConfig::GMP libgmp.a)
blob_wasm_dep(PkgConfig::DIVSUFSORT libdivsufsort.a)
foreach(unbuilt spdlog::spdlog PkgConfig::SECP256K1 Threads::Threads)
  add_library(${unbuilt} INTERFACE IMPORTED GLOBAL)
endforeach()

set(BLOB_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/blobcodec_version.h.in
               ${BLOB_GENERATED_INCLUDE}/blobcodec_version.h @ONLY)
# Copies as memory.copy instructions (bulk memory: every current browser, Node 12+).
add_compile_options(-mbulk-memory)
add_link_options(-mbulk-memory)
# Range algorithms that Debian's emscripten's libc++ lacks.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/js/libcxx_ranges.hpp")
add_subdirectory(src EXCLUDE_FROM_ALL)
add_subdirectory(js)
