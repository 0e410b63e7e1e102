add_executable(engine_host ${CMAKE_CURRENT_SOURCE_DIR}/engine_host/engine_host.cpp ${TOVRIMEX_TEST_EXTRA_SOURCES})
target_link_libraries(engine_host PRIVATE ${TOVRIMEX_LIBS})
add_dependencies(${test_target} engine_host)
target_compile_definitions(${test_target} PRIVATE TOVRIMEX_ENGINE_HOST="$<TARGET_FILE:engine_host>")
