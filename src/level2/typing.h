// Level 2's input additions: typed text and key repeats in `key`; the wheel
// and the cursor's visibility in `mouse`.
#pragma once

#include "Script.h"

// key.text, key.repeated, mouse.wheel, mouse.show and mouse.hide
void s_send_typing(Script& script);

// Takes the characters typed since the last frame from raylib's queue, for
// key.text to give through the whole frame; the engine calls it once a
// frame, before _Update
void typing_frame();
