# SPDX-License-Identifier: Apache-2.0
# Writes the man page OUT from the template IN: @PROJECT_VERSION@, and
# @BLOBTOOL_COMMANDS@ replaced by what TOOL --man-commands prints (each
# command's --help text in roff).
execute_process(COMMAND ${TOOL} --man-commands OUTPUT_VARIABLE BLOBTOOL_COMMANDS RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --man-commands failed (${rc})")
endif()
string(STRIP "${BLOBTOOL_COMMANDS}" BLOBTOOL_COMMANDS)
configure_file(${IN} ${OUT} @ONLY)
