# cmake -DFILETYPES=... -DRESICON=... -DTOOL_FILE=... -DTOOL=encrypt|decrypt -DOUTPUT_DIR=... -P ReadToolResources.cmake
# Reads one built tool's supported file types and icons from its resources:
#   OUTPUT_DIR/<tool>-resources.cmake   set(<TOOL>_FILE_TYPES ...)
#   OUTPUT_DIR/icons/<size>x<size>/apps/vaultpair-<tool>.png      16, 32 and 48 pixels
#   OUTPUT_DIR/icons/<size>x<size>/mimetypes/application-x-ciphersaber-1.png   (decrypt)
# The 48-pixel icons are the 32-pixel picture resampled: more detail than
# the 16-pixel one tripled.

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

# render TYPE ID KIND NAME: the icon resource at 16, 32 and 48 pixels.
function(render type id kind name)
  foreach(size 16 32 48)
    if(size EQUAL 16)
      set(resource MICN)
    else()
      set(resource ICON)
    endif()
    set(folder ${OUTPUT_DIR}/icons/${size}x${size}/${kind})
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${RESICON} ${TOOL_FILE} ${resource} ${id} ${folder}/${name}.png ${size}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot render the ${resource} ${id} icon of ${TOOL_FILE}")
    endif()
  endforeach()
endfunction()

# The application icons are id 101; the document icons of decrypt's type, id 0.
render(app 101 apps vaultpair-${TOOL})
if(TOOL STREQUAL "decrypt")
  render(document 0 mimetypes application-x-ciphersaber-1)
endif()
