# The web build's fixed-function layer, compiled for the desktop to be compared with Mesa.
target_sources(test_fixed_function PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/gl_fixed_function_web.cpp)
