# `cmake --install <build> --prefix P` lays out the desktop app of the
# installed configuration:
#   P/bin/tarnwick
#   P/share/tarnwick/config.json        the configuration it starts with (TWK_INSTALL_CONFIG)
#   P/share/tarnwick/resources/         the images and animations it names (TWK_INSTALL_RESOURCES)
#   P/share/tarnwick/icons/             the icon set's fonts, names and licence (data/icons)
#   P/share/applications/<id>.desktop
#   P/share/icons/hicolor/scalable/apps/<id>.svg (or P/share/pixmaps/<id>.<ext>)
#   P/share/metainfo/<id>.metainfo.xml
# where <id> and the entry's and metadata's name, icon, URL scheme and summary
# come from the configuration's appIdentity (org.tarnwick.app, "Tarnwick" and
# the icon in data/ without one). The program finds config.json and resources/
# from its own place (bin/../share/tarnwick), so the prefix is chosen at
# install time.
set(TWK_INSTALL_CONFIG ${CMAKE_SOURCE_DIR}/examples/minimal/config.json
    CACHE FILEPATH "The configuration installed as share/tarnwick/config.json")
set(TWK_INSTALL_RESOURCES ${CMAKE_SOURCE_DIR}/examples/demo
    CACHE PATH "The folder installed as share/tarnwick/resources (without its site/ and configuration templates)")

install(TARGETS tarnwick RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/icons/ DESTINATION share/tarnwick/icons)
# The rest at install time, by cmake/InstallSite.cmake: the desktop files are
# written by the built program from the configuration. A run of the install
# script with -DTWK_INSTALL_CONFIG=... -DTWK_INSTALL_RESOURCES=... installs
# another configuration from the same build.
install(CODE "
  if(NOT DEFINED TWK_INSTALL_CONFIG)
    set(TWK_INSTALL_CONFIG [[${TWK_INSTALL_CONFIG}]])
  endif()
  if(NOT DEFINED TWK_INSTALL_RESOURCES)
    set(TWK_INSTALL_RESOURCES [[${TWK_INSTALL_RESOURCES}]])
  endif()
  set(TWK_PROGRAM [[$<TARGET_FILE:tarnwick>]])
  set(TWK_DEFAULT_ICON [[${CMAKE_SOURCE_DIR}/data/org.tarnwick.app.svg]])
  set(TWK_STAGE [[${CMAKE_BINARY_DIR}/install-desktop-files]])
  include([[${CMAKE_SOURCE_DIR}/cmake/InstallSite.cmake]])
")
