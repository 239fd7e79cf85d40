# Tarnwick as a desktop application: the desktop entry, the icons, the
# AppStream metainfo, the manual page and the documents a Debian package
# carries (all from data/ with the values of ProductInfo.cmake), their install
# rules, and the Debian package that CPack builds from them.

set(TARNWICK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(TARNWICK_GENERATED_DATA_DIR ${CMAKE_BINARY_DIR}/data)

# The product's values go in first (data/*.in → build/data/*.in), then msgfmt
# merges the translations of po/ into the desktop entry, the metainfo and the
# MIME description.
configure_file(${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop.in
               ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop.in @ONLY)
configure_file(${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.metainfo.xml.in
               ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.metainfo.xml.in @ONLY)
set(tarnwick_desktop_entry ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.desktop)
set(tarnwick_metainfo ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.metainfo.xml)
set(tarnwick_mime_info ${TARNWICK_GENERATED_DATA_DIR}/${TARNWICK_APPLICATION_ID}.mime.xml)
add_custom_command(
    OUTPUT ${tarnwick_desktop_entry}
    COMMAND ${MSGFMT_EXECUTABLE} --desktop --template=${tarnwick_desktop_entry}.in -d ${PROJECT_SOURCE_DIR}/po
            --output-file=${tarnwick_desktop_entry}
    DEPENDS ${tarnwick_desktop_entry}.in ${TARNWICK_PO_FILES}
    VERBATIM)
add_custom_command(
    OUTPUT ${tarnwick_metainfo}
    COMMAND ${MSGFMT_EXECUTABLE} --xml --template=${tarnwick_metainfo}.in -d ${PROJECT_SOURCE_DIR}/po
            --output-file=${tarnwick_metainfo}
    DEPENDS ${tarnwick_metainfo}.in ${TARNWICK_PO_FILES}
    VERBATIM)
add_custom_command(
    OUTPUT ${tarnwick_mime_info}
    COMMAND ${MSGFMT_EXECUTABLE} --xml --template=${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.mime.xml
            -d ${PROJECT_SOURCE_DIR}/po --output-file=${tarnwick_mime_info}
    DEPENDS ${TARNWICK_DATA_DIR}/${TARNWICK_APPLICATION_ID}.mime.xml ${TARNWICK_PO_FILES}
    VERBATIM)
# The build tree is laid out as an install prefix (bin/, share/): with the
# entry in share/applications too, a session whose XDG_DATA_DIRS and PATH name
# the build tree (as the Wayland tests' sessions do) finds the application by
# its id, which the desktop's portals need.
set(tarnwick_built_entry ${CMAKE_BINARY_DIR}/share/applications/${TARNWICK_APPLICATION_ID}.desktop)
add_custom_command(
    OUTPUT ${tarnwick_built_entry}
    COMMAND ${CMAKE_COMMAND} -E copy ${tarnwick_desktop_entry} ${tarnwick_built_entry}
    DEPENDS ${tarnwick_desktop_entry}
    VERBATIM)
add_custom_target(tarnwick_data_translations ALL
    DEPENDS ${tarnwick_desktop_entry} ${tarnwick_metainfo} ${tarnwick_mime_info} ${tarnwick_built_entry})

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
install(FILES ${tarnwick_mime_info}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${TARNWICK_APPLICATION_ID}.xml)
# The thumbnailer entry, so that file managers show a project's first page;
# in the build tree too, for sessions that name it in XDG_DATA_DIRS.
configure_file(${TARNWICK_DATA_DIR}/tarnwick.thumbnailer ${CMAKE_BINARY_DIR}/share/thumbnailers/tarnwick.thumbnailer COPYONLY)
install(FILES ${TARNWICK_DATA_DIR}/tarnwick.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${TARNWICK_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TARNWICK_ICON_PNG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
        RENAME ${TARNWICK_APPLICATION_ID}.png)
install(FILES ${TARNWICK_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick)

# The release date as a changelog writes it (RFC 2822: "Fri, 18 Dec 2026
# 00:00:00 +0000"); the weekday by Sakamoto's method.
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" tarnwick_date "${TARNWICK_RELEASE_DATE}")
if(NOT tarnwick_date)
    message(FATAL_ERROR "TARNWICK_RELEASE_DATE is not YYYY-MM-DD: ${TARNWICK_RELEASE_DATE}")
endif()
set(tarnwick_year ${CMAKE_MATCH_1})
set(tarnwick_day_2 ${CMAKE_MATCH_3})
string(REGEX REPLACE "^0" "" tarnwick_month "${CMAKE_MATCH_2}")
string(REGEX REPLACE "^0" "" tarnwick_day "${tarnwick_day_2}")
set(tarnwick_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
set(tarnwick_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(tarnwick_weekday_names Sun Mon Tue Wed Thu Fri Sat)
math(EXPR tarnwick_index "${tarnwick_month} - 1")
list(GET tarnwick_month_offsets ${tarnwick_index} tarnwick_offset)
list(GET tarnwick_month_names ${tarnwick_index} tarnwick_month_name)
set(tarnwick_y ${tarnwick_year})
if(tarnwick_month LESS 3)
    math(EXPR tarnwick_y "${tarnwick_y} - 1")
endif()
math(EXPR tarnwick_weekday "(${tarnwick_y} + ${tarnwick_y} / 4 - ${tarnwick_y} / 100 + ${tarnwick_y} / 400 + ${tarnwick_offset} + ${tarnwick_day}) % 7")
list(GET tarnwick_weekday_names ${tarnwick_weekday} tarnwick_weekday_name)
set(TARNWICK_CHANGELOG_DATE "${tarnwick_weekday_name}, ${tarnwick_day_2} ${tarnwick_month_name} ${tarnwick_year} 00:00:00 +0000")
set(TARNWICK_RELEASE_YEAR ${tarnwick_year})

# The manual page and the Debian changelog, compressed as Debian keeps them:
# gzip at its best, without a name or time stamp, so that a build is
# reproducible.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
configure_file(${TARNWICK_DATA_DIR}/tarnwick.1.in ${TARNWICK_GENERATED_DATA_DIR}/tarnwick.1 @ONLY)
configure_file(${TARNWICK_DATA_DIR}/tarnwick-thumbnailer.1.in ${TARNWICK_GENERATED_DATA_DIR}/tarnwick-thumbnailer.1 @ONLY)
configure_file(${TARNWICK_DATA_DIR}/changelog.Debian.in ${TARNWICK_GENERATED_DATA_DIR}/changelog.Debian @ONLY)
set(tarnwick_compressed)
foreach(document tarnwick.1 tarnwick-thumbnailer.1 changelog.Debian)
    add_custom_command(
        OUTPUT ${TARNWICK_GENERATED_DATA_DIR}/${document}.gz
        COMMAND ${GZIP_EXECUTABLE} -9 -n -k -f ${TARNWICK_GENERATED_DATA_DIR}/${document}
        DEPENDS ${TARNWICK_GENERATED_DATA_DIR}/${document}
        VERBATIM)
    list(APPEND tarnwick_compressed ${TARNWICK_GENERATED_DATA_DIR}/${document}.gz)
endforeach()

# The copyright file: Tarnwick's own licence, then every npm package whose code
# esbuild put into the editor page, with its version and licence from
# package-lock.json, and the fonts copied into the page, from their Debian
# packages' copyright files.
set(TARNWICK_COPYRIGHT_FILE ${TARNWICK_GENERATED_DATA_DIR}/copyright)
set(tarnwick_font_arguments)
foreach(font IN LISTS TARNWICK_PDF_FONT_FILES)
    list(APPEND tarnwick_font_arguments --font ${font})
endforeach()
add_custom_command(
    OUTPUT ${TARNWICK_COPYRIGHT_FILE}
    COMMAND ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/resources/WebContent/tools/copyright.mjs
            --metafile ${TARNWICK_WEBCONTENT_METAFILE}
            --lock ${PROJECT_SOURCE_DIR}/package-lock.json
            --bundle ${TARNWICK_WEBCONTENT_OUT}
            --out ${TARNWICK_COPYRIGHT_FILE}
            --name Tarnwick
            --contact "${TARNWICK_CONTACT}"
            --source "${TARNWICK_WEBSITE_URL}"
            --copyright "${TARNWICK_RELEASE_YEAR} ${TARNWICK_DEVELOPER}"
            --licence-paragraph "${TARNWICK_COPYRIGHT_LINE}"
            --licence-paragraph "Use is subject to the ${TARNWICK_LICENCE_LABEL}: ${TARNWICK_LICENCE_URL}"
            ${tarnwick_font_arguments}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/WebContent/tools/copyright.mjs
            ${PROJECT_SOURCE_DIR}/package-lock.json ${TARNWICK_WEBCONTENT_METAFILE}
            ${TARNWICK_PDF_FONT_FILES}
    COMMENT "Writing the copyright file from what the editor page bundles"
    VERBATIM)
add_custom_target(tarnwick_documents ALL DEPENDS ${tarnwick_compressed} ${TARNWICK_COPYRIGHT_FILE})
add_dependencies(tarnwick_documents webcontent)

install(FILES ${TARNWICK_GENERATED_DATA_DIR}/tarnwick.1.gz ${TARNWICK_GENERATED_DATA_DIR}/tarnwick-thumbnailer.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TARNWICK_COPYRIGHT_FILE} ${TARNWICK_GENERATED_DATA_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
install(FILES ${TARNWICK_DATA_DIR}/tarnwick.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarnwick)

# An install into a live prefix brings the desktop's caches of that prefix up
# to date at once: the compiled MIME database (so projects are told from other
# JSON), the desktop entries' MIME cache (so Tarnwick is offered under "Open
# With") and the icon cache. A staged install (DESTDIR, or CPack's staging
# folder for the Debian package) leaves them alone: on the target system the
# packages that own those caches update them through their own triggers.
install(CODE "set(tarnwick_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
    if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
        return()
    endif()
    set(share "${CMAKE_INSTALL_PREFIX}/${tarnwick_datadir}")
    foreach(step "mime;update-mime-database"
                 "applications;update-desktop-database;-q"
                 "icons/hicolor;gtk-update-icon-cache;gtk4-update-icon-cache;-q;-t;-f")
        list(POP_FRONT step folder)
        set(programs "")
        set(arguments "")
        foreach(word IN LISTS step)
            if(word MATCHES "^-")
                list(APPEND arguments ${word})
            else()
                list(APPEND programs ${word})
            endif()
        endforeach()
        unset(tarnwick_cache_tool)
        find_program(tarnwick_cache_tool NAMES ${programs} NO_CACHE)
        if(NOT tarnwick_cache_tool)
            message(STATUS "Not updated (${programs} not found): ${share}/${folder}")
            continue()
        endif()
        execute_process(COMMAND ${tarnwick_cache_tool} ${arguments} "${share}/${folder}" RESULT_VARIABLE status)
        if(status EQUAL 0)
            message(STATUS "Updated: ${share}/${folder}")
        else()
            message(WARNING "${tarnwick_cache_tool} ${share}/${folder} failed (${status})")
        endif()
    endforeach()
]])

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${TARNWICK_VERSION})
set(CPACK_PACKAGE_VENDOR ${TARNWICK_DEVELOPER})
set(CPACK_PACKAGE_CONTACT ${TARNWICK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${TARNWICK_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION ${TARNWICK_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TARNWICK_WEBSITE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNWICK_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program is shipped stripped. (CPack's own debug-symbol package, a .ddeb,
# lists its file in md5sums under CPack's staging path, which lintian
# refuses.)
if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "strip was not found; the Debian package ships the program stripped. Install binutils.")
endif()
set(CPACK_TARNWICK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripForPackage.cmake)
include(CPack)
