// A key's place on the keyboard, as a USB HID usage (what SDL's scancodes and the page's key
// codes are), to the Windows virtual-key code the show's key state is kept in.
#include "platform/platform.h"

namespace platform {

int VirtualKeyFromUsage(int usage) {
    if (usage >= 4 && usage <= 29) return 'A' + (usage - 4);
    if (usage >= 30 && usage <= 38) return '1' + (usage - 30);
    if (usage >= 58 && usage <= 69) return 112 + (usage - 58);
    if (usage >= 89 && usage <= 97) return 97 + (usage - 89);
    switch (usage) {
        case 39:
            return '0';
        case 40:
        case 88:
            return 13;
        case 41:
            return 27;
        case 42:
            return 8;
        case 43:
            return 9;
        case 44:
            return 32;
        // Punctuation keys carry the UK layout's OEM codes, which the text input expects.
        case 51:
            return 186;
        case 46:
            return 187;
        case 54:
            return 188;
        case 45:
            return 189;
        case 55:
            return 190;
        case 56:
            return 191;
        case 52:
            return 192;
        case 47:
            return 219;
        case 49:
            return 220;
        case 48:
            return 221;
        case 50:
            return 222;
        case 53:
            return 223;
        case 100:
            return 226;
        case 57:
            return 20;
        case 70:
            return 44;
        case 71:
            return 145;
        case 72:
            return 19;
        case 73:
            return 45;
        case 74:
            return 36;
        case 75:
            return 33;
        case 76:
            return 46;
        case 77:
            return 35;
        case 78:
            return 34;
        case 79:
            return 39;
        case 80:
            return 37;
        case 81:
            return 40;
        case 82:
            return 38;
        case 83:
            return 144;
        case 84:
            return 111;
        case 85:
            return 106;
        case 86:
            return 109;
        case 87:
            return 107;
        case 98:
            return 96;
        case 99:
            return 110;
        case 224:
        case 228:
            return 17;
        case 225:
        case 229:
            return 16;
        case 226:
        case 230:
            return 18;
        case 227:
            return 91;
        case 231:
            return 92;
        case 101:
            return 93;
        default:
            return 0;
    }
}

}  // namespace platform
