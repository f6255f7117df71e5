# The scenes are also drawn through Mesa's own pipeline, with GLU's perspective and look-at.
target_link_libraries(test_fixed_function PRIVATE PkgConfig::GLU)
