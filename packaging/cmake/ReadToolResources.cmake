# cmake -DFILETYPES=... -DTOOL_FILE=... -DTOOL=encrypt|decrypt -DOUTPUT_DIR=... -P ReadToolResources.cmake
# Reads one built tool's supported file types from its resources:
#   OUTPUT_DIR/<tool>-resources.cmake   set(<TOOL>_FILE_TYPES ...)
# (The desktop icons are pictures of their own, in packaging/icons/.)

execute_process(COMMAND ${FILETYPES} ${TOOL_FILE} OUTPUT_VARIABLE types RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the file types of ${TOOL_FILE}")
endif()
string(STRIP "${types}" types)
string(REPLACE "\n" ";" types "${types}")
string(TOUPPER "${TOOL}" upper)
file(WRITE ${OUTPUT_DIR}/${TOOL}-resources.cmake.new
     "# Generated from the resources of ${TOOL_FILE}\nset(${upper}_FILE_TYPES \"${types}\")\n")
file(RENAME ${OUTPUT_DIR}/${TOOL}-resources.cmake.new ${OUTPUT_DIR}/${TOOL}-resources.cmake)
