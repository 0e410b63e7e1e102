# Under ThreadSanitizer, once QProcess has started a child the sanitizer takes
# this process for one that forked while threaded and refuses every thread
# started after that, such as the plain thread that one test runs the tool on.
if(TOVRIMEX_SANITIZE STREQUAL "thread")
  set_property(TEST ${test_name} APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=die_after_fork=0")
endif()
