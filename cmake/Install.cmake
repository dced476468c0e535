# `cmake --install <build> --prefix P` lays out the desktop app of the default
# identity (org.tarnwick.app):
#   P/bin/tarnwick
#   P/share/tarnwick/config.json        the configuration it starts with
#   P/share/tarnwick/resources/         the images and animations it names
#   P/share/applications/org.tarnwick.app.desktop
#   P/share/icons/hicolor/scalable/apps/org.tarnwick.app.svg
#   P/share/metainfo/org.tarnwick.app.metainfo.xml
# The program finds config.json and resources/ from its own place
# (bin/../share/tarnwick), so the prefix is chosen at install time.
set(TWK_INSTALL_CONFIG ${CMAKE_SOURCE_DIR}/examples/minimal/config.json
    CACHE FILEPATH "The configuration installed as share/tarnwick/config.json")
set(TWK_INSTALL_RESOURCES ${CMAKE_SOURCE_DIR}/examples/demo
    CACHE PATH "The folder installed as share/tarnwick/resources (without its site/ and configuration templates)")

install(TARGETS tarnwick RUNTIME DESTINATION bin)
install(FILES ${TWK_INSTALL_CONFIG} DESTINATION share/tarnwick RENAME config.json)
install(DIRECTORY ${TWK_INSTALL_RESOURCES}/ DESTINATION share/tarnwick/resources
        PATTERN site EXCLUDE
        PATTERN "*.template.json" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/data/org.tarnwick.app.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/org.tarnwick.app.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/org.tarnwick.app.metainfo.xml DESTINATION share/metainfo)
