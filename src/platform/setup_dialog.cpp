// The setup dialog's controls and the choices they stand for, shared by every platform's dialog.
#include "platform/platform.h"

namespace platform {

bool* SetupDialogChoice(SetupDialogControls* controls, int id) {
    switch (id) {
        case 1002:
            return &controls->radio1002;
        case 1003:
            return &controls->radio1003;
        case 1004:
            return &controls->check1004;
        case 1011:
            return &controls->check1011;
        case 1012:
            return &controls->check1012;
        case 1013:
            return &controls->check1013;
        default:
            return nullptr;
    }
}

}  // namespace platform
