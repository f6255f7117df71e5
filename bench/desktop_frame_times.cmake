# The whole intro, its loop driven frame by frame.
target_link_libraries(bench_desktop_frame_times PRIVATE lf_app)
