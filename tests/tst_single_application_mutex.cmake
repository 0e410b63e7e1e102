# Starts helper copies of itself that hold the mutex: a process test too.
set_tests_properties(${test_name} PROPERTIES LABELS "unit;process" TIMEOUT 300)
