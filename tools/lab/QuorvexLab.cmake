# Lab tests: a test that runs inside a network lab of its own.
#
#   include(${PROJECT_SOURCE_DIR}/tools/lab/QuorvexLab.cmake)
#   quorvex_add_lab_test(NAME lab.discovery.basic
#       LAB --local 3 --foreign 1            # options of `lab.sh up`
#       COMMAND $<TARGET_FILE:my_test> --gtest_filter=Discovery.*
#       [IN pc]                               # namespace to run in (default pc)
#       [LABELS more labels] [TIMEOUT seconds])
#
# The test runs under lab-test.sh: without root it reports itself skipped (exit 77); as root it
# brings the lab up with the given options, runs the command in the namespace and always takes
# the lab down. Each test gets its own lab ID, derived from the build folder and the test name,
# so `ctest -j` and other build folders never share namespaces, and a lab left by a killed run
# is removed by the next run of the same test. The command finds the lab through
# QUORVEX_LAB_STATE (lab.env, printers.csv, hosts.csv, log/).
include_guard(GLOBAL)
set(QUORVEX_LAB_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

function(quorvex_add_lab_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;IN;TIMEOUT" "LAB;COMMAND;LABELS")
    if(NOT arg_NAME OR NOT arg_COMMAND)
        message(FATAL_ERROR "quorvex_add_lab_test needs NAME and COMMAND")
    endif()
    if(NOT arg_IN)
        set(arg_IN pc)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    string(MD5 hash "${CMAKE_BINARY_DIR}/${arg_NAME}")
    string(SUBSTRING "${hash}" 0 10 id)
    set(sim)
    if(TARGET quorvex-printer-sim)
        set(sim --sim $<TARGET_FILE:quorvex-printer-sim>)
    endif()
    add_test(NAME ${arg_NAME}
        COMMAND ${QUORVEX_LAB_DIR}/lab-test.sh --id ${id} --in ${arg_IN} ${sim} ${arg_LAB} -- ${arg_COMMAND})
    # Whatever the test runs journals into the build folder, never the user's state folder.
    set_tests_properties(${arg_NAME} PROPERTIES
        ENVIRONMENT "QUORVEX_JOURNAL=${CMAKE_BINARY_DIR}/lab-journal/${arg_NAME}.csv"
        LABELS "lab;${arg_LABELS}"
        SKIP_RETURN_CODE 77
        TIMEOUT ${arg_TIMEOUT})
endfunction()
