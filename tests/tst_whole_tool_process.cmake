# Starts the built program: a process test, also selectable alone with
# `ctest -L process`.
set_tests_properties(${test_name} PROPERTIES LABELS "unit;process")
