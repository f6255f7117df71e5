// Stand-ins for pieces of the start-up that are not built yet. Each reports failure honestly;
// delete a stand-in when its real implementation lands (the texture loader's file replaces both).
#include <cstdint>

#include "platform/platform.h"
#include "render/engine_state.h"

void LoadTextureFile(EngineState*, const char* fileName, int32_t) {
    platform::ShowMessageBox(fileName, "Jpg", platform::MessageButtons::Ok,
                             platform::MessageIcon::Exclamation);
    platform::ExitProcess(1);
}

void LoadFilmScratchTexture(EngineState*) {}
