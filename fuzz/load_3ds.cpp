// Feeds arbitrary bytes to the 3DS scene parser: it must never read or write out of bounds,
// hang, or exhaust memory.
#include <cstddef>
#include <cstdint>

#include "import3ds/model_scene_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModelScene3DS scene;
    scene.LoadMemory(data, size);
    // A second load into the same object exercises the lists that survive Clear.
    scene.LoadMemory(data, size);
    return 0;
}
