# The product's version and metadata, in one place: the build writes them into
# the info dictionary of the installed tree, where the app reads them, and into
# the desktop entry, the AppStream metainfo and the Debian package.
set(TARNWICK_VERSION 1.0.0)
set(TARNWICK_BUILD_NUMBER 1)
set(TARNWICK_RELEASE_DATE 2026-12-18)
set(TARNWICK_APPLICATION_ID com.tarnwick.Tarnwick)

set(TARNWICK_SUMMARY "Design pictures, posters and slides on a canvas")
# The long description of the Debian package: paragraphs apart by an empty line,
# lines under 80 characters.
set(TARNWICK_DESCRIPTION "Tarnwick is a canvas editor for pictures, posters and slides. Draw shapes,
arrows and text, place images, and arrange them over several pages.

Drawings are saved as project files and opened again later; pages are
exported as PNG, JPEG, SVG or PDF. Objects and images are copied and pasted
with other applications, and Super+Shift+E brings the window forward from
any application, on X11 and on Wayland. One instance runs at a time.

The editor is a web page shown in an embedded WebKitGTK view; it loads
nothing from the network.")
set(TARNWICK_DEVELOPER "Tarnwick Labs Ltd")
set(TARNWICK_AUTHOR_LINE "Created by Tarnwick Labs Ltd")
set(TARNWICK_WEBSITE_LABEL "tarnwick.com")
set(TARNWICK_WEBSITE_URL "https://tarnwick.com/")
set(TARNWICK_LICENCE_LABEL "Licence Agreement")
set(TARNWICK_LICENCE_URL "https://tarnwick.com/licence/")
set(TARNWICK_COPYRIGHT_LINE "© 2026 Tarnwick Labs Ltd. All rights reserved.")
set(TARNWICK_CONTACT "Tarnwick Labs Ltd <support@tarnwick.com>")
