// The frame driver's one FrameInput, filled every frame and handed to the scene.
#pragma once

#include "scene/frame_input.h"

extern FrameInput frameInput;  // the one record
