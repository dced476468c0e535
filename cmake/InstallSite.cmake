# Run by `cmake --install` (cmake/Install.cmake sets the TWK_* variables):
# installs the configuration, its resources and the desktop entry, icon and
# AppStream metadata of the app it names.
get_filename_component(config "${TWK_INSTALL_CONFIG}" ABSOLUTE)
get_filename_component(resources "${TWK_INSTALL_RESOURCES}" ABSOLUTE)
if(NOT EXISTS "${config}" OR IS_DIRECTORY "${config}")
  message(FATAL_ERROR "TWK_INSTALL_CONFIG: no configuration file ${config}")
endif()
if(NOT IS_DIRECTORY "${resources}")
  message(FATAL_ERROR "TWK_INSTALL_RESOURCES: no folder ${resources}")
endif()

file(INSTALL "${config}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/tarnwick" RENAME config.json)
file(INSTALL "${resources}/" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/tarnwick/resources"
     PATTERN site EXCLUDE
     PATTERN "*.template.json" EXCLUDE)

# The program reads the app's identity as it does at start-up and writes the
# files under share/.
file(REMOVE_RECURSE "${TWK_STAGE}")
execute_process(COMMAND "${TWK_PROGRAM}" --config "${config}" --resources "${resources}"
                        --install-files "${TWK_STAGE}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarnwick --install-files failed (${status}) for ${config}")
endif()
file(GLOB entries "${TWK_STAGE}/applications/*.desktop")
list(LENGTH entries count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "tarnwick --install-files wrote ${count} desktop entries")
endif()
get_filename_component(app_id "${entries}" NAME_WLE)
# Without an icon of the configuration's own, the app shows the default one
# under its id.
file(GLOB_RECURSE icons "${TWK_STAGE}/icons/*" "${TWK_STAGE}/pixmaps/*")
if(NOT icons)
  file(MAKE_DIRECTORY "${TWK_STAGE}/icons/hicolor/scalable/apps")
  file(COPY_FILE "${TWK_DEFAULT_ICON}" "${TWK_STAGE}/icons/hicolor/scalable/apps/${app_id}.svg")
endif()
file(INSTALL "${TWK_STAGE}/" DESTINATION "${CMAKE_INSTALL_PREFIX}/share")
