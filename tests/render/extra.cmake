# The drawing tests also draw the effects' strips, which sit beside the render engine.
target_link_libraries(test_render PRIVATE lf_effects)
