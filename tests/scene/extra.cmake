# The scene draws in the intro's own window, opened the way the intro opens it.
target_link_libraries(test_scene PRIVATE lf_app)
