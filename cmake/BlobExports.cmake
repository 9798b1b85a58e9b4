# SPDX-License-Identifier: Apache-2.0
# blob_export_only(<target> <dir>): the shared library exports exactly the
# symbols listed in <dir>/exports.map (ELF version script) or
# <dir>/exports.txt (Mach-O exported symbols list), nothing else.
# On ELF the library also binds its own calls to its own functions at link
# time (-Bsymbolic-functions): libsqueezer and libexpander both export Init and
# Error, and a program linked with both must not have one library's internal
# calls land in the other. Mach-O's two-level namespace does this already.
function(blob_export_only target dir)
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${dir}/exports.txt")
  else()
    target_link_options(${target} PRIVATE "LINKER:--version-script=${dir}/exports.map" "LINKER:-Bsymbolic-functions")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dir}/exports.map ${dir}/exports.txt)
endfunction()
