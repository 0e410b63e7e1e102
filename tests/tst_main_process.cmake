# The start-up's host program and an X client that closes windows and reads
# their icons; the test runs programs under an X server of its own: a process
# test.
find_package(X11 REQUIRED)
add_executable(start_host ${CMAKE_CURRENT_SOURCE_DIR}/start_host/start_host.cpp ${TOVRIMEX_TEST_EXTRA_SOURCES})
target_link_libraries(start_host PRIVATE ${TOVRIMEX_LIBS} Qt6::Widgets)
add_dependencies(${test_target} start_host)
target_compile_definitions(${test_target} PRIVATE TOVRIMEX_START_HOST="$<TARGET_FILE:start_host>")
target_sources(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/x11_window_close.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/x11_window_icon.cpp)
target_link_libraries(${test_target} PRIVATE X11::X11)
set_tests_properties(${test_name} PROPERTIES LABELS "unit;process" TIMEOUT 300)
# Two X servers started at the same moment can pick the same display; the
# tests that start one take turns.
set_property(TEST ${test_name} APPEND PROPERTY RESOURCE_LOCK xvfb)
