# Whole frames of the show, in the intro's window.
target_link_libraries(bench_scene_frames PRIVATE lf_app)
