# Runs the built program under an X server of its own: a process test, also
# selectable alone with `ctest -L process`.
set_tests_properties(${test_name} PROPERTIES LABELS "unit;process" TIMEOUT 300)
