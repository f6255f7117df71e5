find_package(X11 REQUIRED)
target_link_libraries(test_app PRIVATE X11::X11)
add_dependencies(test_app lumenfair)
