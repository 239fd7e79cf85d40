# Tarnwick as a desktop application: the desktop entry, the icons and the
# AppStream metainfo (all from data/ with the values of ProductInfo.cmake),
# their install rules, and the Debian package that CPack builds from them.

set(TARNWICK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(TARNWICK_GENERATED_DATA_DIR ${CMAKE_BINARY_DIR}/data)

configure_file(${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop.in
               ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop @ONLY)
# The build tree is laid out as an install prefix (bin/, share/): with the
# entry in share/applications too, a session whose XDG_DATA_DIRS and PATH name
# the build tree (as the Wayland tests' sessions do) finds the application by
# its id, which the desktop's portals need.
configure_file(${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop.in
               ${CMAKE_BINARY_DIR}/share/applications/${TARNWICK_APPLICATION_ID}.desktop @ONLY)
configure_file(${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.metainfo.xml.in
               ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.metainfo.xml @ONLY)

# The 128 px icon is rendered from the scalable one, into the bundle's
# resources (where the About window finds it) as well.
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert)
if(NOT RSVG_CONVERT_EXECUTABLE)
    message(FATAL_ERROR "rsvg-convert was not found; it renders the application icon. Install the Debian package librsvg2-bin.")
endif()
set(TARNWICK_ICON_SVG ${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.svg)
set(TARNWICK_ICON_PNG ${TARNWICK_BUNDLE_DIR}/tarnwick.png)
add_custom_command(
    OUTPUT ${TARNWICK_ICON_PNG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_BUNDLE_DIR}
    COMMAND ${RSVG_CONVERT_EXECUTABLE} --width=128 --height=128 --output=${TARNWICK_ICON_PNG} ${TARNWICK_ICON_SVG}
    DEPENDS ${TARNWICK_ICON_SVG}
    COMMENT "Rendering the 128 px application icon"
    VERBATIM)
add_custom_target(tarnwick_icon ALL DEPENDS ${TARNWICK_ICON_PNG})

install(FILES ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The project type, so that file managers offer Tarnwick for its projects.
install(FILES ${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${TARNWICK_APPLICATION_ID}.xml)
install(FILES ${TARNWICK_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TARNWICK_ICON_PNG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
        RENAME ${TARNWICK_APPLICATION_ID}.png)
install(FILES ${TARNWICK_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${TARNWICK_VERSION})
set(CPACK_PACKAGE_VENDOR ${TARNWICK_DEVELOPER})
set(CPACK_PACKAGE_CONTACT ${TARNWICK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${TARNWICK_SUMMARY})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TARNWICK_WEBSITE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNWICK_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
