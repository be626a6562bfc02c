# Man pages from scdoc sources, gzipped at build time as Debian ships them (man reads them so on
# any system). QUORVEX_MAN_PAGES: ON (scdoc required), OFF, or AUTO (built when scdoc is found).
#   quorvex_man_page(quorvex-cli.1.scd)   installs man1/quorvex-cli.1.gz with the program
set(QUORVEX_MAN_PAGES AUTO CACHE STRING "Build the man pages with scdoc: ON, OFF or AUTO")
set_property(CACHE QUORVEX_MAN_PAGES PROPERTY STRINGS ON OFF AUTO)
if(UNIX AND NOT QUORVEX_MAN_PAGES STREQUAL "OFF")
    if(QUORVEX_MAN_PAGES STREQUAL "ON")
        find_program(QUORVEX_SCDOC scdoc REQUIRED)
    else()
        find_program(QUORVEX_SCDOC scdoc)
    endif()
    if(NOT QUORVEX_SCDOC)
        message(STATUS "scdoc not found: no man pages (Debian package scdoc)")
    endif()
endif()

function(quorvex_man_page source)
    if(NOT QUORVEX_SCDOC)
        return()
    endif()
    get_filename_component(page ${source} NAME_WLE)  # quorvex-cli.1
    string(REGEX MATCH "[1-9]$" section ${page})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${page})
    # Two steps, so that a failing scdoc fails the build instead of leaving an empty page.
    add_custom_command(OUTPUT ${out}.gz
        COMMAND sh -c "\"$0\" <\"$1\" >\"$2\" && gzip -9nf \"$2\"" ${QUORVEX_SCDOC}
                ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${out}
        DEPENDS ${source}
        COMMENT "Man page ${page}"
        VERBATIM)
    add_custom_target(man-${page} ALL DEPENDS ${out}.gz)
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT runtime)
endfunction()
