# Runs at install time, when the prefix is known: fills the installed paths
# and the tools' file types into the templates and installs the results.
# Paths are absolute because file managers and desktops run these files from
# anywhere; the tools themselves stay where bin/ puts them.

function(vaultpair_absolute out relative)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

vaultpair_absolute(VAULTPAIR_BINDIR "${VAULTPAIR_BINDIR_REL}")
vaultpair_absolute(VAULTPAIR_DATADIR "${VAULTPAIR_DATADIR_REL}")
vaultpair_absolute(VAULTPAIR_LOCALEDIR "${VAULTPAIR_LOCALEDIR_REL}")
vaultpair_absolute(pkglibexecdir "${VAULTPAIR_PKGLIBEXECDIR_REL}")
vaultpair_absolute(pkgdatadir "${VAULTPAIR_PKGDATADIR_REL}")
# The extensions, named to vaultpair-install-actions only where their file
# manager reads them (its one extension folder): elsewhere, as below a
# prefix of one's own, the file manager needs the per-user scripts.
foreach(manager NAUTILUS CAJA)
  vaultpair_absolute(folder "${VAULTPAIR_${manager}_EXTENSION_DIR_REL}")
  string(TOLOWER ${manager} lower)
  set(VAULTPAIR_${manager}_EXTENSION "")
  if(folder STREQUAL VAULTPAIR_${manager}_EXTENSION_READ_DIR)
    set(VAULTPAIR_${manager}_EXTENSION "${folder}/libvaultpair-${lower}.so")
  endif()
endforeach()
set(VAULTPAIR_ACTION "${pkglibexecdir}/vaultpair-action")
set(VAULTPAIR_TEMPLATES "${pkgdatadir}/actions")

# One work folder per destination, so installs into several prefixes at once
# (the tests do that) never share a half-written file.
string(MD5 destination_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(work "${VAULTPAIR_WORK_DIR}/${destination_key}")

# vaultpair_install_configured(TEMPLATE NAME DESTINATION MODE): MODE is 644 or 755.
# A template with translatable texts is taken in its translated form, with
# every language's keys, from the build tree.
function(vaultpair_install_configured template name destination mode)
  set(source "${VAULTPAIR_TRANSLATED_DIR}/${template}")
  if(NOT EXISTS "${source}")
    set(source "${VAULTPAIR_SOURCE_DIR}/${template}")
  endif()
  configure_file("${source}" "${work}/${name}" @ONLY)
  # A type list that came out empty leaves no key behind.
  file(READ "${work}/${name}" text)
  string(REGEX REPLACE "\nMimeType=\n" "\n" trimmed "${text}")
  # Thunar's actions are a whole document only to be translated; what is
  # installed is the <action> entries that go into the user's uca.xml.
  if(name STREQUAL "thunar-uca.xml")
    string(REGEX REPLACE "^.*<actions>\n" "" trimmed "${trimmed}")
    string(REGEX REPLACE "</actions>\n?$" "" trimmed "${trimmed}")
  endif()
  if(NOT trimmed STREQUAL text)
    file(WRITE "${work}/${name}" "${trimmed}")
  endif()
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(mode STREQUAL "755")
    list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  file(INSTALL "${work}/${name}" DESTINATION "${destination}" FILE_PERMISSIONS ${permissions})
endfunction()

# vaultpair_spellings(OUT TYPE...): each type as the resources spell it, and
# in lower case when that differs. Our type's canonical name keeps its mixed
# case (GIO reports files with it); the lower-case alias is what users and
# scripts type. GIO and xdg-mime look up handlers by the exact string, so
# listing both makes either spelling find decrypt.
function(vaultpair_spellings out)
  set(spellings)
  foreach(type ${ARGN})
    string(TOLOWER "${type}" lower)
    list(APPEND spellings "${type}" "${lower}")
  endforeach()
  list(REMOVE_DUPLICATES spellings)
  set(${out} "${spellings}" PARENT_SCOPE)
endfunction()

function(vaultpair_mimetype_list out)
  vaultpair_spellings(types ${ARGN})
  if(NOT types)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(JOIN types ";" joined)
  set(${out} "${joined};" PARENT_SCOPE)
endfunction()

vaultpair_install_configured(actions/vaultpair-install-actions.in vaultpair-install-actions
                             "${VAULTPAIR_BINDIR}" 755)
vaultpair_install_configured(actions/thunar-uca.xml.in thunar-uca.xml "${VAULTPAIR_TEMPLATES}" 644)
foreach(TOOL encrypt decrypt)
  foreach(manager Nautilus Caja)
    string(TOUPPER "${manager}_SCRIPT_SELECTED_FILE_PATHS" SELECTION_VARIABLE)
    set(FILE_MANAGER "${manager}")
    string(TOLOWER "${manager}" lower)
    vaultpair_install_configured(actions/script.in "${lower}-${TOOL}" "${VAULTPAIR_TEMPLATES}" 755)
  endforeach()
endforeach()

set(tools_with_actions encrypt)
if(VAULTPAIR_HAVE_RESOURCE_FILES)
  foreach(tool encrypt decrypt)
    include("${VAULTPAIR_GENERATED}/${tool}-resources.cmake")
  endforeach()
  # "application/octet-stream" is how the encrypt program says "any file";
  # see the comment in its desktop entry for why it is not listed there.
  set(encrypt_listed ${ENCRYPT_FILE_TYPES})
  list(REMOVE_ITEM encrypt_listed "application/octet-stream")
  vaultpair_mimetype_list(ENCRYPT_MIMETYPES ${encrypt_listed})
  vaultpair_mimetype_list(DECRYPT_MIMETYPES ${DECRYPT_FILE_TYPES})
  vaultpair_spellings(decrypt_types ${DECRYPT_FILE_TYPES})
  list(JOIN decrypt_types ";" DECRYPT_TYPES)
  foreach(tool encrypt decrypt)
    vaultpair_install_configured(desktop/vaultpair-${tool}.desktop.in vaultpair-${tool}.desktop
                                 "${VAULTPAIR_DATADIR}/applications" 644)
  endforeach()
  list(APPEND tools_with_actions decrypt)
endif()

foreach(tool ${tools_with_actions})
  # Nemo and Dolphin read these for every user.
  vaultpair_install_configured(actions/vaultpair-${tool}.nemo_action.in vaultpair-${tool}.nemo_action
                               "${VAULTPAIR_DATADIR}/nemo/actions" 644)
  vaultpair_install_configured(actions/vaultpair-${tool}.servicemenu.in vaultpair-${tool}.desktop
                               "${VAULTPAIR_DATADIR}/kio/servicemenus" 644)
  # Copies for vaultpair-install-actions, for users whose system lacks the package.
  vaultpair_install_configured(actions/vaultpair-${tool}.nemo_action.in vaultpair-${tool}.nemo_action
                               "${VAULTPAIR_TEMPLATES}" 644)
  vaultpair_install_configured(actions/vaultpair-${tool}.servicemenu.in vaultpair-${tool}.servicemenu
                               "${VAULTPAIR_TEMPLATES}" 644)
endforeach()
