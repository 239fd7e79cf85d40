# Sanitizer and fuzzing builds, chosen at configure time.
#
# TARNWICK_SANITIZE: every target built with AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer; the first report ends the process. Run the
# tests with the environment that scripts/sanitize sets (suppressions for the
# libraries' own one-time allocations).
#
# TARNWICK_FUZZ (Clang only): the code is instrumented for libFuzzer's
# coverage and the fuzz targets under fuzz/ link with libFuzzer; without it
# they build as ordinary tests that replay their seed corpus.

option(TARNWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARNWICK_FUZZ "Build the fuzz targets with libFuzzer (needs Clang)" OFF)

if(TARNWICK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TARNWICK_FUZZ needs Clang (CC=clang CXX=clang++)")
    endif()
    set(TARNWICK_SANITIZE ON CACHE BOOL "" FORCE)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TARNWICK_SANITIZE)
    # The vptr check is left out: WebKit's libraries are built without RTTI,
    # and their calls into inline libstdc++ code that our binaries also hold
    # (a shared_ptr released in JavaScriptCore's VM) fail it falsely.
    set(tarnwick_sanitizers -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined)
    add_compile_options(${tarnwick_sanitizers} -fno-omit-frame-pointer -g)
    add_link_options(${tarnwick_sanitizers})
endif()
