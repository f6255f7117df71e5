# The media checks regenerate the assets with the generator and read them back with its helpers.
target_link_libraries(test_media PRIVATE lumenfair_media)
add_dependencies(test_media lumenfair-media)
