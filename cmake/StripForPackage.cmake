# Run by CPack on its staging folder, before it packs: strips the programs as
# Debian's own packaging does (the symbols, and the compiler's .comment and
# .note sections), so the package ships no debugging data.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
if(NOT programs)
    message(FATAL_ERROR "StripForPackage: no program in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_TARNWICK_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "StripForPackage: ${CPACK_TARNWICK_STRIP} failed on ${program}")
    endif()
endforeach()
