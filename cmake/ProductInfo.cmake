# The product's version and metadata, in one place: the build writes them into
# the info dictionary of the installed tree, where the app reads them.
set(TARNWICK_VERSION 1.0.0)
set(TARNWICK_BUILD_NUMBER 1)
set(TARNWICK_APPLICATION_ID com.tarnwick.Tarnwick)
