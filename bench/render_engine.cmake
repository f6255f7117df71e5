# The render engine's passes, with a spline path from the effects for the drawing, in the tests'
# hidden GL window.
target_link_libraries(bench_render_engine PRIVATE lf_render lf_effects lf_test_support)
