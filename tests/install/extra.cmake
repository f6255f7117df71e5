# The installed programs are started and watched on the virtual display, like the intro's window
# tests, one at a time with them.
find_package(X11 REQUIRED)
target_link_libraries(test_install PRIVATE X11::X11)
add_dependencies(test_install lumenfair lumenfair-capture lumenfair-jpeg lumenfair-3ds install-extras)
target_compile_definitions(test_install PRIVATE LF_EXPECTED_VERSION="${PROJECT_VERSION}"
  LF_APP_ID="${LF_APP_ID}" LF_WINDOW_CLASS="lumenfair")
set(LF_EXTRA_TEST_PROPERTIES RESOURCE_LOCK intro_windows)
