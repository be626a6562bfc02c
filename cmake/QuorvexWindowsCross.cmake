# What a cross build for Windows takes from the Linux host it runs on: the header-only CLI11 and
# nlohmann-json from Debian's /usr/include (through a folder of their own, so that no Linux
# system header is seen), and GoogleTest built from Debian's source package.
include_guard(GLOBAL)

set(QUORVEX_HOST_HEADERS /usr/include CACHE PATH "Where the host's header-only libraries live")
set(QUORVEX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(folder CLI nlohmann)
    if(EXISTS ${QUORVEX_HOST_HEADERS}/${folder} AND NOT EXISTS ${host_headers}/${folder})
        file(CREATE_LINK ${QUORVEX_HOST_HEADERS}/${folder} ${host_headers}/${folder} SYMBOLIC)
    endif()
endforeach()

if(NOT TARGET CLI11::CLI11 AND EXISTS ${host_headers}/CLI/CLI.hpp)
    add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
    set(CLI11_FOUND TRUE CACHE INTERNAL "")
    set(CLI11_DIR ${host_headers} CACHE INTERNAL "")
endif()
if(NOT TARGET nlohmann_json::nlohmann_json AND EXISTS ${host_headers}/nlohmann/json.hpp)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endif()

# find_package() of these three is answered by the targets above.
macro(quorvex_cross_find_package name)
    if(${name} STREQUAL "CLI11" AND TARGET CLI11::CLI11)
        set(CLI11_FOUND TRUE)
    elseif(${name} STREQUAL "nlohmann_json" AND TARGET nlohmann_json::nlohmann_json)
        set(nlohmann_json_FOUND TRUE)
    elseif(${name} STREQUAL "GTest" AND TARGET GTest::gtest_main)
        set(GTest_FOUND TRUE)
    else()
        _find_package(${ARGV})
    endif()
endmacro()

function(quorvex_cross_googletest)
    if(TARGET GTest::gtest_main OR NOT EXISTS ${QUORVEX_GOOGLETEST_SOURCE}/CMakeLists.txt)
        return()
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${QUORVEX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Recent GoogleTest names its GTest:: aliases itself.
    foreach(library gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()
endfunction()
