// The window's event hooks (events.h).
#include "play/events.h"

#include <cstring>

#if __has_include(<GLFW/glfw3.h>)
#include <GLFW/glfw3.h>
#define LUAHOST_EVENT_HOOKS 1
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace play::events {

namespace {

// Two copies: the one filled while raylib polls, and the one last taken
Counts counts[2];
int filling = 0;
bool installed = false;

void add(std::uint8_t& count) {
    // A count saturates: 255 presses of one key in one frame are plenty
    if (count < 255)
        ++count;
}

#ifdef LUAHOST_EVENT_HOOKS
GLFWkeyfun raylib_key = nullptr;
GLFWmousebuttonfun raylib_button = nullptr;
GLFWscrollfun raylib_scroll = nullptr;

void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (key > 0 && key < max_keys) {
        Counts& c = counts[filling];
        if (action == GLFW_PRESS)
            add(c.key_presses[key]);
        else if (action == GLFW_RELEASE)
            add(c.key_releases[key]);
    }
    if (raylib_key != nullptr)
        raylib_key(window, key, scancode, action, mods);
}

void on_button(GLFWwindow* window, int button, int action, int mods) {
    if (button >= 0 && button < max_mouse_buttons) {
        Counts& c = counts[filling];
        if (action == GLFW_PRESS)
            add(c.button_presses[button]);
        else if (action == GLFW_RELEASE)
            add(c.button_releases[button]);
    }
    if (raylib_button != nullptr)
        raylib_button(window, button, action, mods);
}

void on_scroll(GLFWwindow* window, double x, double y) {
#ifndef __EMSCRIPTEN__
    Counts& c = counts[filling];
    c.wheel.x += static_cast<float>(x);
    c.wheel.y += static_cast<float>(y);
#endif
    if (raylib_scroll != nullptr)
        raylib_scroll(window, x, y);
}
#endif

#ifdef __EMSCRIPTEN__
// On the page emscripten's GLFW hands the scroll callback the browser's own
// deltas: pixels, lines or pages (it does not say which), growing towards
// the user. The notches are read from the browser's wheel event itself, by
// emscripten's rule for a step (Browser.getMouseWheelDelta: 100 pixels,
// 3 lines, 1/80 of a page), positive away from the user as GLFW's are.
EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void*) {
    const double step = e->deltaMode == DOM_DELTA_LINE   ? 3.0
                        : e->deltaMode == DOM_DELTA_PAGE ? 1.0 / 80.0
                                                         : 100.0;
    Counts& c = counts[filling];
    c.wheel.x -= static_cast<float>(e->deltaX / step);
    c.wheel.y -= static_cast<float>(e->deltaY / step);
    // Not consumed: GLFW's own listener sees the event too
    return EM_FALSE;
}
#endif

} // namespace

bool Install() {
    if (installed)
        return true;
#ifdef LUAHOST_EVENT_HOOKS
    // raylib's window: its context is the current one (GetWindowHandle
    // gives the system's handle, not GLFW's)
    GLFWwindow* window = glfwGetCurrentContext();
    if (window == nullptr)
        return false;
    raylib_key = glfwSetKeyCallback(window, on_key);
    raylib_button = glfwSetMouseButtonCallback(window, on_button);
    raylib_scroll = glfwSetScrollCallback(window, on_scroll);
#ifdef __EMSCRIPTEN__
    // (The page's canvas, the one GLFW listens on)
    emscripten_set_wheel_callback("#canvas", nullptr, EM_TRUE, on_wheel);
#endif
    counts[0] = Counts{};
    counts[1] = Counts{};
    installed = true;
#endif
    return installed;
}

bool Installed() {
    return installed;
}

const Counts& Take() {
    const int taken = filling;
    filling = 1 - filling;
    counts[filling] = Counts{};
    return counts[taken];
}

} // namespace play::events
