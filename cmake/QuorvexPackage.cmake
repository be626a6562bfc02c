# Debian packages by CPack (scripts/package-deb.sh configures a tree and runs cpack):
#   quorvex      the library in the multiarch folder, quorvex-cli, Quorvex, desktop entry, icons,
#                AppStream metainfo, man pages, bash completion; postinst gives both programs
#                cap_net_raw so that a normal user's scan sends ARP frames itself
#   quorvex-dev  the headers and the libQuorvexDLL.so link
# Install rules name the component they belong to: runtime or dev.
option(QUORVEX_DEBIAN_PACKAGE
    "Install what only a Debian package carries: copyright, changelog, lintian overrides" OFF)
set(QUORVEX_PACKAGE_MAINTAINER "Quorvex developers <quorvex@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

set(debian ${CMAKE_CURRENT_LIST_DIR}/debian)
if(QUORVEX_DEBIAN_PACKAGE)
    # The programs find the library in the system folder; no search path of their own.
    set(CMAKE_SKIP_INSTALL_RPATH ON)
    configure_file(${debian}/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
        COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
        DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
    add_custom_target(quorvex_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
    foreach(pair runtime:quorvex dev:quorvex-dev)
        string(REPLACE ":" ";" pair ${pair})
        list(GET pair 0 component)
        list(GET pair 1 package)
        install(FILES ${debian}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    endforeach()
    install(FILES ${debian}/quorvex.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quorvex COMPONENT runtime)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVEX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quorvex)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION net)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS libcap2-bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${debian}/postinst ${debian}/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "puts network printers onto the right IPv4 address
Quorvex finds the network printers of the local network by a UDP broadcast
of their own datagram protocol, lists the addresses of the PC's /24 that no
host answers for by ARP, and gives one printer or a whole batch a new
address, mask and gateway. Each printer is addressed by its MAC inside a
broadcast, so a printer in a foreign subnet is reached too.

The package holds the library libQuorvexDLL, the command-line program
quorvex-cli and the desktop program Quorvex (Qt 6, Chinese user interface).
Both programs get the capability cap_net_raw, so that a normal user's
free-address scan sends its ARP requests itself.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME quorvex-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "quorvex (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "development files of the Quorvex printer-address library
The headers of libQuorvexDLL: its exported class CQuorvexDLL with the
fixed-size records, and the core API the command line uses; and the link
libQuorvexDLL.so.")

include(CPack)
