// The input layer's answers (input.h): raylib's own while the layer is live,
// else the frame's picture and what happened since the last update.
#include "play/input.h"

#include <cstdint>

#include <raylib.h>

#include "play/layer.h"

namespace play {

namespace {

// Answers each input query from one of two sources, chosen anew at every call. With on() false the
// call goes straight to raylib; otherwise held state comes from layer.now and what happened since
// the last update from layer.edges. While layer.hidden is set the edge queries report nothing, yet
// held state is still given as stored. Codes are range-checked before they index an array or shift
// a mask, so a bad one gets a plain false, zero or empty answer. Asking changes nothing, except in
// char_pressed, which uses up a character.
bool valid_button(int button) {
    return button >= 0 && button < max_mouse_buttons;
}

// Null stands both for a number out of range and for a pad that is not on. Callers rely on this
// test before they index the pads or the per-pad edges.
const PadInput* pad_of(int pad) {
    if (pad < 0 || pad >= max_pads || !layer.now.pads[pad].on)
        return nullptr;
    return &layer.now.pads[pad];
}

// The range test has to come before the shift, as shifting by a negative or too large count is
// undefined. With bits 0b100, button 2 gives true and button 1 false.
bool pad_bit(std::uint32_t bits, int button) {
    return button >= 0 && button < max_pad_buttons && ((bits >> button) & 1u);
}

} // namespace

bool key_pressed(int key) {
    if (!on())
        return IsKeyPressed(key);
    return valid_key(key) && !layer.hidden && layer.edges.pressed[static_cast<std::size_t>(key)];
}

bool key_down(int key) {
    if (!on())
        return IsKeyDown(key);
    return valid_key(key) && layer.now.keys[static_cast<std::size_t>(key)];
}

bool key_released(int key) {
    if (!on())
        return IsKeyReleased(key);
    return valid_key(key) && !layer.hidden && layer.edges.released[static_cast<std::size_t>(key)];
}

bool key_up(int key) {
    if (!on())
        return IsKeyUp(key);
    // Not the plain opposite of key_down: an invalid key is neither down nor up.
    return valid_key(key) && !layer.now.keys[static_cast<std::size_t>(key)];
}

bool key_repeated(int key) {
    if (!on())
        return IsKeyPressedRepeat(key);
    return valid_key(key) && !layer.hidden && layer.edges.repeats[static_cast<std::size_t>(key)];
}

int char_pressed() {
    if (!on())
        return GetCharPressed();
    Edges& e = layer.edges;
    // Each call takes the next character and moves char_read on, so a caller loops until 0. With
    // two characters stored, the third call gives 0. While hidden, nothing is taken.
    return !layer.hidden && e.char_read < e.char_count ? e.chars[e.char_read++] : 0;
}

int key_presses(int key) {
    if (!on())
        return IsKeyPressed(key) ? 1 : 0;
    return valid_key(key) && !layer.hidden ? layer.edges.key_presses[key] : 0;
}

int mouse_presses(int button) {
    if (!on())
        return IsMouseButtonPressed(button) ? 1 : 0;
    return valid_button(button) && !layer.hidden ? layer.edges.mouse_presses[button] : 0;
}

bool mouse_pressed(int button) {
    if (!on())
        return IsMouseButtonPressed(button);
    return valid_button(button) && !layer.hidden && ((layer.edges.mouse_pressed >> button) & 1u);
}

bool mouse_down(int button) {
    if (!on())
        return IsMouseButtonDown(button);
    return valid_button(button) && ((layer.now.buttons >> button) & 1u);
}

bool mouse_released(int button) {
    if (!on())
        return IsMouseButtonReleased(button);
    return valid_button(button) && !layer.hidden && ((layer.edges.mouse_released >> button) & 1u);
}

bool mouse_up(int button) {
    if (!on())
        return IsMouseButtonUp(button);
    return valid_button(button) && !((layer.now.buttons >> button) & 1u);
}

Point mouse_pos() {
    if (!on())
        return {GetMouseX(), GetMouseY()};
    // The casts cut towards zero: 10.9 gives 10 and -0.5 gives 0.
    return {static_cast<int>(layer.now.mouse.x), static_cast<int>(layer.now.mouse.y)};
}

Vector2 mouse_position() {
    return on() ? layer.now.mouse : GetMousePosition();
}

Vector2 mouse_wheel_v() {
    if (!on())
        return GetMouseWheelMoveV();
    return layer.hidden ? Vector2{0.0f, 0.0f} : layer.edges.wheel;
}

float mouse_wheel() {
    if (!on())
        return GetMouseWheelMove();
    // raylib's rule: the larger of the two moves
    const Vector2 v = mouse_wheel_v();
    // Sizes are compared but the sign is kept: x = -3, y = 2 gives -3. On a tie y wins, so x = 2,
    // y = -2 gives -2.
    return (v.x < 0 ? -v.x : v.x) > (v.y < 0 ? -v.y : v.y) ? v.x : v.y;
}

bool pad_available(int pad) {
    return on() ? pad_of(pad) != nullptr : IsGamepadAvailable(pad);
}

const char* pad_name(int pad) {
    if (!on())
        return GetGamepadName(pad);
    const PadInput* p = pad_of(pad);
    return p != nullptr ? p->name : "";
}

bool pad_pressed(int pad, int button) {
    if (!on())
        return IsGamepadButtonPressed(pad, button);
    return pad_of(pad) != nullptr && !layer.hidden && pad_bit(layer.edges.pad_pressed[pad], button);
}

bool pad_down(int pad, int button) {
    if (!on())
        return IsGamepadButtonDown(pad, button);
    const PadInput* p = pad_of(pad);
    return p != nullptr && pad_bit(p->buttons, button);
}

bool pad_released(int pad, int button) {
    if (!on())
        return IsGamepadButtonReleased(pad, button);
    return pad_of(pad) != nullptr && !layer.hidden &&
           pad_bit(layer.edges.pad_released[pad], button);
}

bool pad_up(int pad, int button) {
    if (!on())
        return IsGamepadButtonUp(pad, button);
    const PadInput* p = pad_of(pad);
    // The button range is tested here too, because pad_bit is false for a bad button and its
    // negation alone would call that button up.
    return p != nullptr && button >= 0 && button < max_pad_buttons && !pad_bit(p->buttons, button);
}

float pad_axis(int pad, int axis) {
    if (!on())
        return GetGamepadAxisMovement(pad, axis);
    const PadInput* p = pad_of(pad);
    if (p != nullptr && axis >= 0 && axis < max_pad_axes)
        return p->axes[axis];
    // A trigger at rest reads -1, not 0, so a missing pad must give -1 or its triggers would look
    // half pulled.
    return axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER ? -1.0f : 0.0f;
}

int pad_axis_count(int pad) {
    if (!on())
        return GetGamepadAxisCount(pad);
    const PadInput* p = pad_of(pad);
    return p != nullptr ? p->axis_count : 0;
}

Size screen_size() {
    if (!on())
        return {GetScreenWidth(), GetScreenHeight()};
    return {layer.now.width, layer.now.height};
}

bool window_focused() {
    return on() ? layer.now.focused : IsWindowFocused();
}

float frame_time() {
    return on() ? layer.now.dt : GetFrameTime();
}

// The clock depends on taped(), not on(): a live layer without a tape still uses raylib's time.
double time() {
    return taped() ? layer.clock : GetTime();
}

int fps() {
    return taped() ? layer.now.fps : GetFPS();
}

} // namespace play
