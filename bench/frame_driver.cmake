# Start-up and the frame driver: the whole intro.
target_link_libraries(bench_frame_driver PRIVATE lf_app)
