/*
 * Turns the key flags gathered by the window into one character code per frame, or -1 for none.
 * One pressed key is chosen, then passed through lookup tables in the order Shift state, then
 * Ctrl, each table working on the result of the one before. The flags are consumed on the way, so
 * a second call in the same frame would find no key.
 */
#include "runtime/window_input.h"

#include "platform/platform.h"

WindowInput windowInput = {};

namespace {
struct KeyMap {
    int from;
    int to;
};

// The first matching row wins; a code without a row comes back unchanged, which lets -1, Return
// and Backspace pass through.
int Map(const KeyMap* map, int count, int code, bool* matched = nullptr) {
    for (int i = 0; i < count; ++i)
        if (map[i].from == code) {
            if (matched) *matched = true;
            return map[i].to;
        }
    if (matched) *matched = false;
    return code;
}

const KeyMap kDigits[] = {{48, 41}, {49, 33}, {50, 34}, {51, 35}, {52, 36},
                          {53, 37}, {54, 94}, {55, 38}, {56, 42}, {57, 40}};
const KeyMap kPunctuation[] = {{186, 59}, {187, 43}, {188, 44}, {189, 45}, {190, 46}, {191, 47},
                               {192, 39}, {219, 91}, {220, 92}, {221, 93}, {222, 35}, {223, 95}};
// Keyed by the results of kPunctuation, not by raw key codes: 186 becomes 59 there and 58 here.
const KeyMap kShiftedPunctuation[] = {{91, 123}, {93, 125}, {59, 58}, {39, 64},
                                      {43, 61},  {46, 62},  {47, 63}, {44, 60}};
// Greek letters typed with Ctrl land on their ISO-8859-7 codes.
const KeyMap kGreek[] = {
    {65, 193},  {66, 194},  {67, 217},  {68, 196},  {69, 197},  {70, 198},  {71, 199},  {72, 200},
    {73, 201},  {74, 216},  {75, 203},  {76, 204},  {77, 205},  {78, 206},  {79, 207},  {80, 208},
    {81, 211},  {82, 210},  {83, 211},  {84, 212},  {85, 209},  {86, 215},  {87, 215},  {88, 195},
    {89, 213},  {90, 218},  {97, 225},  {98, 226},  {99, 249},  {100, 228}, {101, 229}, {102, 234},
    {103, 231}, {104, 232}, {105, 233}, {106, 248}, {107, 235}, {108, 236}, {109, 237}, {110, 238},
    {111, 239}, {112, 240}, {113, 214}, {114, 242}, {115, 243}, {116, 244}, {117, 202}, {118, 247},
    {119, 214}, {120, 227}, {121, 245}, {122, 250},
};

template <int N>
int Map(const KeyMap (&map)[N], int code, bool* matched = nullptr) {
    return Map(map, N, code, matched);
}
}  // namespace

int32_t TranslateKeys(uint8_t* keyStates) {
    int code = -1;
    // With several keys down the highest code wins; keyStates must hold at least 255 entries.
    for (int k = 32; k <= 254; ++k)
        if (keyStates[k]) code = k;
    // Cursor and editing keys and the function keys type nothing; Space stays.
    if ((code > 32 && code < 48) || (code > 111 && code < 126)) code = -1;
    constexpr int kReturn = platform::Code(platform::VirtualKey::Return);
    constexpr int kBackspace = platform::Code(platform::VirtualKey::Backspace);
    if (keyStates[kReturn]) code = kReturn;
    // Tested last, so Backspace takes precedence over Return and over any character.
    if (keyStates[kBackspace]) code = kBackspace;

    const bool shift = keyStates[platform::Code(platform::VirtualKey::Shift)] != 0;
    const bool ctrl = keyStates[platform::Code(platform::VirtualKey::Control)] != 0;
    if (!shift) {
        // Letter keys arrive as capitals; without Shift 65 becomes 97.
        if (code >= 65 && code <= 90) code += 32;
        code = Map(kPunctuation, code);
    } else {
        bool digit = false;
        code = Map(kDigits, code, &digit);
        // A shifted digit is already final: 49 became 33, and none of the digit results has a row
        // in the shifted table below.
        if (!digit) code = Map(kPunctuation, code);
        code = Map(kShiftedPunctuation, code);
    }
    // Must follow the case change, as kGreek has separate rows for capitals and small letters: 65
    // gives 193, 97 gives 225.
    if (ctrl) code = Map(kGreek, code);

    // Clearing the flags makes a press count once, until the window sets its flag again.
    for (int k = 32; k <= 254; ++k) keyStates[k] = 0;
    keyStates[kBackspace] = 0;
    keyStates[kReturn] = 0;
    return code;
}
