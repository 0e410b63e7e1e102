# Runs the built program under an X server of its own: a process test, also
# selectable alone with `ctest -L process`.
set_tests_properties(${test_name} PROPERTIES LABELS "unit;process" TIMEOUT 300)
# Two X servers started at the same moment can pick the same display; the
# tests that start one take turns.
set_property(TEST ${test_name} APPEND PROPERTY RESOURCE_LOCK xvfb)
