# blob_export_only(<target> <dir>): the shared library exports exactly the
# symbols listed in <dir>/exports.map (ELF version script) or
# <dir>/exports.txt (Mach-O exported symbols list), nothing else.
function(blob_export_only target dir)
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${dir}/exports.txt")
  else()
    target_link_options(${target} PRIVATE "LINKER:--version-script=${dir}/exports.map")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dir}/exports.map ${dir}/exports.txt)
endfunction()
