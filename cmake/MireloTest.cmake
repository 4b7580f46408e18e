# mirelo_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>])
#
# Builds one Qt Test executable and registers it with CTest. Every test runs through run-isolated.sh,
# which gives it a fresh home, settings, documents and data folder of its own and removes them after,
# and on the offscreen platform.
# Without the timings of an earlier run (a fresh clone), ctest starts the tests in the order they were
# added, and a long one started last runs alone at the end. The long ones carry a cost, about their seconds
# in a sanitizer build, so that ctest starts them first.
set(MIRELO_LONG_TESTS
    tst_cli=90 tst_mainwindow=90 tst_cli_safety=50 tst_cli_fleet=45 tst_edit_history=30 tst_window_safety=30
    tst_cli_trace=30 tst_operations_requests=30 tst_discover_window=25 tst_ipconnect=25
    tst_engine_operations=20 tst_command_line=15 tst_safety_sessions=15 tst_cli_discovery=15)

function(mirelo_add_test name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "mirelo_add_test(${name}): LABEL is required")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test mirelo_testsupport ${T_LIBS})
    mirelo_target_defaults(${name})
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABEL}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MIRELO_SOURCE_DIR=${PROJECT_SOURCE_DIR};MIRELO_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
    foreach(entry IN LISTS MIRELO_LONG_TESTS)
        if(entry MATCHES "^${name}=([0-9]+)$")
            set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
        endif()
    endforeach()
endfunction()
