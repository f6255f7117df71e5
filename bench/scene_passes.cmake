# Each pass of a show frame, bounded by glFinish.
target_link_libraries(bench_scene_passes PRIVATE lf_app)
