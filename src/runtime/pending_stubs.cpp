// Stand-ins for pieces of the start-up that are not built yet. Each reports failure honestly;
// delete a stand-in when its real implementation lands.
#include "render/engine_state.h"
#include "scene/scene.h"

Scene* CreateInvitationScene() {
    return nullptr;
}

void LoadFilmScratchTexture(EngineState*) {}
