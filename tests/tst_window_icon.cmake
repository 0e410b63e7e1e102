# The icon's drawing and file writer, which the build's icon maker uses; and
# the icon file that the build lays beside the program.
target_link_libraries(${test_target} PRIVATE tovrimex_icon)
add_dependencies(${test_target} window_icon)
