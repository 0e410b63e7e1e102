# Starts the built program: a process test, also selectable alone with
# `ctest -L process`.
set_tests_properties(${test_name} PROPERTIES LABELS "unit;process")
# The start host (made for tst_main_process) sets a burn going in the
# program's own start and window.
add_dependencies(${test_target} start_host)
target_compile_definitions(${test_target} PRIVATE TOVRIMEX_START_HOST="$<TARGET_FILE:start_host>")
