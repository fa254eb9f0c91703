---@meta luahost
-- Lua Language Server definitions for luahost 0.1.0 game scripts.
--
-- Point the language server at the folder of this file (see the README's
-- "Editor support"): it then knows the API tables, their functions with
-- argument and result types, the constants with their values and the four
-- callbacks. Nothing here runs; the host publishes the real tables itself.
-- docs/api.md is the full reference.

-- Arguments -----------------------------------------------------------------
-- An argument's type says how the host reads it. The API fuzzer's argument
-- rules are written from these lines (tests/fuzz/declared_rules.py), so they
-- keep one form:
--   ---@param name type text      a required argument
--   ---@param name? type text     one that may be left out or nil: its text
--                                 states `default V` (V a number or false,
--                                 or words, as in `default |sw|`)
--   ---@param name type|nil text  one that takes nil in its place
--   "optional at level 2, default V" in the text: required at level 1
-- Lua's types read as: integer, its low 32 bits (signed); number, in single
-- precision; string or string|number, text (a number as Lua writes it) up to
-- its first zero byte; boolean, true or false only. The aliases below narrow
-- further; each is one of Lua's types underneath.

---An integer kept to its low 8 bits (a colour channel: 256 is 0, -1 is 255).
---@alias luahost.byte integer

---A number in single precision, then truncated toward zero to a whole one
---(NaN is 0; beyond 32 bits, the nearest end).
---@alias luahost.whole number

---A volume, clamped into 0..1; NaN is 0.
---@alias luahost.volume number

---A pitch, clamped into 0.125..8; NaN is 1.
---@alias luahost.pitch number

---A pan, clamped into -1..1; NaN is 0.
---@alias luahost.pan number

---A store name, all of it: 1 to 64 letters, digits, '-' or '_'.
---@alias luahost.store_name string|number

---Text kept by the store, all of it (zero bytes too): at most 1 MiB.
---@alias luahost.store_text string|number

-- Callbacks -----------------------------------------------------------------

---Called once, after the API tables exist and before the first frame.
---Load media here. A nil `_Init` is passed over.
function _Init() end

---Called at the start of every frame, outside drawing.
---@param dt number duration of the last frame in seconds (about 1/60)
function _Update(dt) end

---Called every frame between the begin and the end of drawing, after the
---frame was cleared to grey (130, 130, 130).
function _Draw() end

---Called once after the last frame; the window and the loaded media still exist.
function _Shutdown() end

-- draw ----------------------------------------------------------------------

---Drawing in the current draw colour (opaque white until `draw.color`).
---Coordinates are window pixels from the top-left corner, angles in degrees.
---@class luahost.draw
draw = {}

---Sets the current draw colour; each channel keeps its low 8 bits.
---@param r luahost.byte red, 0..255
---@param g luahost.byte green, 0..255
---@param b luahost.byte blue, 0..255
---@param a luahost.byte alpha, 0..255 (255 opaque); optional at level 2, default 255
function draw.color(r, g, b, a) end

---A straight line of the given thickness.
---@param x1 number
---@param y1 number
---@param x2 number
---@param y2 number
---@param thickness number
function draw.line(x1, y1, x2, y2, thickness) end

---One pixel. Fractional coordinates raise an error: use math.floor.
---@param x integer
---@param y integer
function draw.pixel(x, y) end

---An S-shaped curve from (x1, y1) to (x2, y2) with cubic ease in and out.
---@param x1 number
---@param y1 number
---@param x2 number
---@param y2 number
---@param thickness number
function draw.bezier(x1, y1, x2, y2, thickness) end

---A filled circle.
---@param x number centre x
---@param y number centre y
---@param radius number
function draw.circle(x, y, radius) end

---A filled ellipse; its centre is in whole pixels.
---@param x integer centre x
---@param y integer centre y
---@param radius_h number horizontal radius
---@param radius_v number vertical radius
function draw.ellipse(x, y, radius_h, radius_v) end

---A filled rectangle. The origin point, measured from the top-left corner,
---is placed at (x, y), and the rectangle turns by `rotation` degrees about it.
---@param x number
---@param y number
---@param width number
---@param height number
---@param origin_x? number default 0
---@param origin_y? number default 0
---@param rotation? number degrees, default 0
function draw.rect(x, y, width, height, origin_x, origin_y, rotation) end

---A filled triangle, apex up, in the square of side 2*size centred at (x, y).
---@param x number
---@param y number
---@param size number half the side of the bounding square
function draw.triangle(x, y, size) end

---Draws the texture loaded under `name` (top-left corner at x, y), tinted with
---the current colour. An unknown name logs a warning and draws nothing.
---@param name string resource name given to load.texture
---@param x number
---@param y number
---@param rotation? number degrees about the top-left corner, default 0
---@param scale? number default 1
function draw.texture(name, x, y, rotation, scale) end

---Text in raylib's built-in font; position and size are truncated to whole pixels.
---@param text string|number
---@param x luahost.whole
---@param y luahost.whole
---@param size luahost.whole font size in pixels
function draw.rawtext(text, x, y, size) end

---A solid box centred at (x, y, z); the host sets no 3D camera.
---@param x number
---@param y number
---@param z number
---@param width number
---@param height number
---@param length number
function draw.cube(x, y, z, width, height, length) end

---Draws the model loaded under `name`, tinted with the current colour.
---An unknown name logs a warning and draws nothing.
---@param name string resource name given to load.model
---@param x number
---@param y number
---@param z number
---@param scale? number default 1
function draw.model(name, x, y, z, scale) end

-- load ----------------------------------------------------------------------

---Media loaded into the cache under a name of your choice. Nothing is
---returned; a failed load logs "WARNING: <KIND> FAIL: <path>" and raises no
---error. Paths are relative to the game's folder.
---(From the API's publication on, the global `load` is this table, not
---Lua's chunk loader.)
---@class luahost.load
load = {}

---An image file as a GPU texture, for draw.texture.
---@param name string resource name
---@param path string file path
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.texture(name, path) end

---A TrueType/OpenType font at `size` pixels (code points 32..281).
---@param name string resource name
---@param path string file path
---@param size? integer pixels, default 32
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.font(name, path, size) end

---An image file into main memory.
---@param name string resource name
---@param path string file path
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.image(name, path) end

---A 3D model file (OBJ, glTF, IQM, ...), for draw.model.
---@param name string resource name
---@param path string file path
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.model(name, path) end

---An audio file as wave data in main memory.
---@param name string resource name
---@param path string file path
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.wave(name, path) end

---An audio file as a sound (the API cannot play it yet).
---@param name string resource name
---@param path string file path
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.sound(name, path) end

---An audio file as a music stream (the API cannot play it yet).
---@param name string resource name
---@param path string file path
---@return boolean|nil ok level 2: true when cached, false when the load failed
function load.music(name, path) end

-- key -----------------------------------------------------------------------

---Keyboard queries by raylib key code, the exit key and the key constants.
---@class luahost.key
key = {}

---True in the frame in which the key went down.
---@param code integer key code, such as key.SPACE
---@return boolean
function key.pressed(code) end

---True while the key is held.
---@param code integer key code
---@return boolean
function key.down(code) end

---True in the frame in which the key went up.
---@param code integer key code
---@return boolean
function key.released(code) end

---True while the key is not held.
---@param code integer key code
---@return boolean
function key.up(code) end

---Makes `code` the key that closes the window (key.ESCAPE until changed;
---key.NULL leaves only the close button).
---@param code integer key code
function key.set_exit(code) end

key.NULL = 0
key.APOSTROPHE = 39
key.COMMA = 44
key.MINUS = 45
key.PERIOD = 46
key.SLASH = 47
key.ZERO = 48
key.ONE = 49
key.TWO = 50
key.THREE = 51
key.FOUR = 52
key.FIVE = 53
key.SIX = 54
key.SEVEN = 55
key.EIGHT = 56
key.NINE = 57
key.SEMICOLON = 59
key.EQUAL = 61
key.A = 65
key.B = 66
key.C = 67
key.D = 68
key.E = 69
key.F = 70
key.G = 71
key.H = 72
key.I = 73
key.J = 74
key.K = 75
key.L = 76
key.M = 77
key.N = 78
key.O = 79
key.P = 80
key.Q = 81
key.R = 82
key.S = 83
key.T = 84
key.U = 85
key.V = 86
key.W = 87
key.X = 88
key.Y = 89
key.Z = 90
key.SPACE = 32
key.ESCAPE = 256
key.ENTER = 257
key.TAB = 258
key.BACKSPACE = 259
key.INSERT = 260
key.DELETE = 261
key.RIGHT = 262
key.LEFT = 263
key.DOWN = 264
key.UP = 265
key.PAGE_UP = 266
key.PAGE_DOWN = 267
key.HOME = 268
key.END = 269
key.CAPS_LOCK = 280
key.SCROLL_LOCK = 281
key.NUM_LOCK = 282
key.PRINT_SCREEN = 283
key.PAUSE = 284
key.F1 = 290
key.F2 = 291
key.F3 = 292
key.F4 = 293
key.F5 = 294
key.F6 = 295
key.F7 = 296
key.F8 = 297
key.F9 = 298
key.F10 = 299
key.F11 = 300
key.F12 = 301
key.LEFT_SHIFT = 340
key.LEFT_CONTROL = 341
key.LEFT_ALT = 342
key.LEFT_SUPER = 343
key.RIGHT_SHIFT = 344
key.RIGHT_CONTROL = 345
key.RIGHT_ALT = 346
key.RIGHT_SUPER = 347
key.KB_MENU = 348
key.KP_0 = 320
key.KP_1 = 321
key.KP_2 = 322
key.KP_3 = 323
key.KP_4 = 324
key.KP_5 = 325
key.KP_6 = 326
key.KP_7 = 327
key.KP_8 = 328
key.KP_9 = 329
key.KP_DECIMAL = 330
key.KP_DIVIDE = 331
key.KP_MULTIPLY = 332
key.KP_SUBTRACT = 333
key.KP_ADD = 334
key.KP_ENTER = 335
key.KP_EQUAL = 336
key.BACK = 4
key.MENU = 5
key.VOLUME_UP = 24
key.VOLUME_DOWN = 25

-- mouse ---------------------------------------------------------------------

---Mouse button queries, the cursor position and the button constants.
---@class luahost.mouse
mouse = {}

---True in the frame in which the button went down.
---@param button integer button code, such as mouse.BUTTON_LEFT
---@return boolean
function mouse.pressed(button) end

---True while the button is held.
---@param button integer button code
---@return boolean
function mouse.down(button) end

---True in the frame in which the button went up.
---@param button integer button code
---@return boolean
function mouse.released(button) end

---True while the button is not held.
---@param button integer button code
---@return boolean
function mouse.up(button) end

---The cursor position in window pixels, not clamped to the window.
---@return integer x
---@return integer y
function mouse.pos() end

mouse.BUTTON_LEFT = 0
mouse.BUTTON_RIGHT = 1
mouse.BUTTON_MIDDLE = 2
mouse.BUTTON_SIDE = 3
mouse.BUTTON_EXTRA = 4
mouse.BUTTON_FORWARD = 5
mouse.BUTTON_BACK = 6

-- gamepad -------------------------------------------------------------------

---One constant; there is no gamepad input.
---@class luahost.gamepad
gamepad = {}

gamepad.BUTTON_UNKNOWN = 0

-- set -----------------------------------------------------------------------

---Window settings.
---@class luahost.set
set = {}

---Sets the window title ("TEST" until then).
---@param title string|number
function set.title(title) end

---Moves the window's top-left corner, in screen coordinates.
---@param x integer
---@param y integer
function set.pos(x, y) end

---Resizes the window's drawing area; a side outside 1..32767 is refused
---with a warning and the size stays.
---@param width integer 1..32767
---@param height integer 1..32767
function set.size(width, height) end

-- Level 2 -------------------------------------------------------------------
-- Everything below exists only in a game whose main.lua sets `_Api = 2` at
-- its top level (docs/api.md, "Level 2").

---Set at the top level of main.lua to ask for level 2: `_Api = 2`.
---@type integer|nil
_Api = nil

---Level 2, development mode: called after a saved file went into the running
---game (live reload), for the game's own fix-ups; a nil `_Reload` is passed over.
---@type fun()|nil
_Reload = nil

---Level 2. Set at the top level of main.lua for fixed update steps, in
---seconds (0.001 to 1): `_Step = 1/60` calls `_Update(dt)` with dt = 1/60 as
---often as real time asks (docs/testing.md, "Fixed steps").
---@type number|nil
_Step = nil

---Set at the top level of main.lua (level 2) to name the game: its saved data
---then lives in a folder of this name wherever the game lies. 1 to 64
---letters, digits, '-', '_' and '.': `_Id = "snow-hopper"`.
---@type string|nil
_Id = nil

-- draw (level 2) ------------------------------------------------------------

---Level 2. Text in a font that `load.font` loaded, top-left corner at (x, y).
---`font` nil: raylib's built-in font, sized and spaced as `draw.rawtext`.
---A name not loaded logs "Lua Draw: Font not found" and draws nothing.
---@param font string|nil resource name of a font, or nil
---@param text string|number
---@param x number
---@param y number
---@param size number pixels high
---@param spacing? number extra pixels between characters (default 0; built-in font: size/10)
function draw.text(font, text, x, y, size, spacing) end

---Level 2. Width and height in pixels of what `draw.text` with the same
---arguments covers; 0, 0 for a font name not loaded.
---@param font string|nil resource name of a font, or nil
---@param text string|number
---@param size number
---@param spacing? number as in `draw.text` (default 0; built-in font: size/10)
---@return number width
---@return number height
function draw.measure(font, text, size, spacing) end

---Level 2. The part (sx, sy, sw, sh) of a loaded texture into the rectangle
---(x, y, w, h); a negative `sw`/`sh` mirrors; origin and rotation as `draw.rect`.
---@param name string|number resource name of a texture
---@param sx number
---@param sy number
---@param sw number negative mirrors left to right
---@param sh number negative mirrors top to bottom
---@param x number
---@param y number
---@param w? number default |sw|
---@param h? number default |sh|
---@param ox? number origin x, from the destination's top-left (default 0)
---@param oy? number origin y (default 0)
---@param rotation? number degrees, clockwise (default 0)
function draw.sprite(name, sx, sy, sw, sh, x, y, w, h, ox, oy, rotation) end

---Level 2. Saves this frame, once drawn, as `<name>.png` in the game's data
---folder (at the end of the frame).
---@param name luahost.store_name a store name: 1 to 64 letters, digits, '-' or '_'
function draw.screenshot(name) end

---Level 2. The outline of draw.rect's rectangle, inside its edge.
---@param x number
---@param y number
---@param width number
---@param height number
---@param thickness? number pixels (default 1)
function draw.rect_line(x, y, width, height, thickness) end

---Level 2. A filled rectangle with rounded corners.
---@param x number
---@param y number
---@param width number
---@param height number
---@param roundness number 0 (square)..1 (half the shorter side)
function draw.round_rect(x, y, width, height, roundness) end

---Level 2. The outline of draw.round_rect's rectangle, just outside its edge.
---@param x number
---@param y number
---@param width number
---@param height number
---@param roundness number 0..1
---@param thickness? number pixels (default 1)
function draw.round_rect_line(x, y, width, height, roundness, thickness) end

---Level 2. The outline of draw.circle's circle: a ring inside the radius.
---@param x number
---@param y number
---@param radius number
---@param thickness? number pixels (default 1)
function draw.circle_line(x, y, radius, thickness) end

---Level 2. The outline of an ellipse, one pixel wide.
---@param x number
---@param y number
---@param radius_h number
---@param radius_v number
function draw.ellipse_line(x, y, radius_h, radius_v) end

---Level 2. The outline of draw.triangle's triangle, one pixel wide.
---@param x number
---@param y number
---@param size number half the side of the bounding square
function draw.triangle_line(x, y, size) end

---Level 2. A filled regular polygon centred at (x, y).
---@param x number
---@param y number
---@param sides integer 3..1024, clamped
---@param radius number
---@param rotation? number degrees (default 0)
function draw.polygon(x, y, sides, radius, rotation) end

---Level 2. The outline of draw.polygon's polygon.
---@param x number
---@param y number
---@param sides integer 3..1024, clamped
---@param radius number
---@param rotation? number degrees (default 0)
---@param thickness? number pixels (default 1)
function draw.polygon_line(x, y, sides, radius, rotation, thickness) end

-- key (level 2) -------------------------------------------------------------

---Level 2. The text typed this frame, UTF-8 ("" when none).
---@return string
function key.text() end

---Level 2. True in a frame in which the system repeats the held key.
---@param code integer a key.* constant
---@return boolean
function key.repeated(code) end

---Level 2. How many times the key went down since the last frame (or update
---with fixed steps): taps inside one slow frame each count. 0 when none.
---@param code integer a key.* constant
---@return integer
function key.presses(code) end

-- mouse (level 2) -----------------------------------------------------------

---Level 2. How many times the button went down since the last frame (or
---update with fixed steps): clicks inside one slow frame each count.
---@param button integer a mouse.BUTTON_* constant
---@return integer
function mouse.presses(button) end

---Level 2. The wheel's move this frame, its notches added up: vertical (away
---is positive), horizontal.
---@return number vertical
---@return number horizontal
function mouse.wheel() end

---Level 2. Shows the cursor.
function mouse.show() end

---Level 2. Hides the cursor over the window.
function mouse.hide() end

-- set (level 2) -------------------------------------------------------------

---Level 2. The colour each frame is cleared to (grey until then); each
---channel keeps its low 8 bits.
---@param r luahost.byte
---@param g luahost.byte
---@param b luahost.byte
---@param a? luahost.byte default 255
function set.background(r, g, b, a) end

---Level 2. Sets the master volume of everything played.
---@param volume luahost.volume 0..1, clamped
function set.volume(volume) end

---Level 2. Draws every frame into a canvas of this size, scaled into the
---window, centred; in whole steps unless `smooth`. (0, 0): no canvas.
---@param width integer 1..8192
---@param height integer 1..8192
---@param smooth? boolean any scale, filtered (default false)
function set.canvas(width, height, smooth) end

---Level 2. Whether the player can resize the window.
---@param on boolean
function set.resizable(on) end

---Level 2. Fullscreen (true) or a window (false).
---@param on boolean
function set.fullscreen(on) end

-- gamepad (level 2) --------------------------------------------------------

---Level 2. True when the pad is connected.
---@param pad integer 0..3
---@return boolean
function gamepad.available(pad) end

---Level 2. The pad's name, or nil when it is not there.
---@param pad integer 0..3
---@return string|nil
function gamepad.name(pad) end

---Level 2. True in the frame the button went down.
---@param pad integer 0..3
---@param button integer a gamepad.BUTTON_* constant
---@return boolean
function gamepad.pressed(pad, button) end

---Level 2. True while the button is held.
---@param pad integer 0..3
---@param button integer a gamepad.BUTTON_* constant
---@return boolean
function gamepad.down(pad, button) end

---Level 2. True in the frame the button came up.
---@param pad integer 0..3
---@param button integer a gamepad.BUTTON_* constant
---@return boolean
function gamepad.released(pad, button) end

---Level 2. True while the button of a connected pad is not held.
---@param pad integer 0..3
---@param button integer a gamepad.BUTTON_* constant
---@return boolean
function gamepad.up(pad, button) end

---Level 2. The axis's position: -1..1; a trigger -1 (released)..1.
---@param pad integer 0..3
---@param axis integer a gamepad.AXIS_* constant
---@return number
function gamepad.axis(pad, axis) end

---Level 2. How many axes the pad has, 0 when it is not there.
---@param pad integer 0..3
---@return integer
function gamepad.axes(pad) end

gamepad.BUTTON_LEFT_FACE_UP = 1
gamepad.BUTTON_LEFT_FACE_RIGHT = 2
gamepad.BUTTON_LEFT_FACE_DOWN = 3
gamepad.BUTTON_LEFT_FACE_LEFT = 4
gamepad.BUTTON_RIGHT_FACE_UP = 5
gamepad.BUTTON_RIGHT_FACE_RIGHT = 6
gamepad.BUTTON_RIGHT_FACE_DOWN = 7
gamepad.BUTTON_RIGHT_FACE_LEFT = 8
gamepad.BUTTON_LEFT_TRIGGER_1 = 9
gamepad.BUTTON_LEFT_TRIGGER_2 = 10
gamepad.BUTTON_RIGHT_TRIGGER_1 = 11
gamepad.BUTTON_RIGHT_TRIGGER_2 = 12
gamepad.BUTTON_MIDDLE_LEFT = 13
gamepad.BUTTON_MIDDLE = 14
gamepad.BUTTON_MIDDLE_RIGHT = 15
gamepad.BUTTON_LEFT_THUMB = 16
gamepad.BUTTON_RIGHT_THUMB = 17
gamepad.AXIS_LEFT_X = 0
gamepad.AXIS_LEFT_Y = 1
gamepad.AXIS_RIGHT_X = 2
gamepad.AXIS_RIGHT_Y = 3
gamepad.AXIS_LEFT_TRIGGER = 4
gamepad.AXIS_RIGHT_TRIGGER = 5

-- get -----------------------------------------------------------------------

---Level 2. Queries of the window and the clock.
---@class luahost.get
get = {}

---Level 2. The window's width and height in pixels.
---@return integer width
---@return integer height
function get.size() end

---Level 2. The window's top-left corner on the desktop.
---@return integer x
---@return integer y
function get.pos() end

---Level 2. Seconds since the window opened.
---@return number
function get.time() end

---Level 2. Frames per second, raylib's average over the last frames.
---@return integer
function get.fps() end

-- store ---------------------------------------------------------------------

---Level 2. Text kept across runs, under names of 1 to 64 letters, digits,
---'-' and '_', in the game's own data folder.
---@class luahost.store
store = {}

---Level 2. Saves the text (at most 1 MiB) under the name, atomically.
---Returns false, with a warning line, when it could not be written; the
---earlier value is kept then.
---@param name luahost.store_name
---@param text luahost.store_text
---@return boolean saved
function store.save(name, text) end

---Level 2. The text last saved under the name, or nil.
---@param name luahost.store_name
---@return string|nil
function store.load(name) end

---Level 2. A loaded texture's width and height (0, 0 when not found).
---@param name string|number resource name of a texture
---@return integer width
---@return integer height
function get.texture_size(name) end

---Level 2. A loaded image's width and height (0, 0 when not found).
---@param name string|number resource name of an image
---@return integer width
---@return integer height
function get.image_size(name) end

---Level 2. Pixels from one line's top to the next in draw.text.
---@param font string|nil resource name of a font, or nil
---@param size number
---@return number
function get.line_height(font, size) end

-- camera --------------------------------------------------------------------

---Level 2. A 2D camera for what _Draw draws between begin and finish.
---@class luahost.camera
camera = {}

---Draws through the camera from here: the world point (x, y) at the
---offset, zoomed and turned about it. Replaces a camera that is on.
---@param x number
---@param y number
---@param zoom? number (default 1)
---@param rotation? number degrees (default 0)
---@param offset_x? number (default 0)
---@param offset_y? number (default 0)
function camera.begin(x, y, zoom, rotation, offset_x, offset_y) end

---Draws without the camera again (the host does it after _Draw).
function camera.finish() end

---The world position the last camera shows at a window (canvas) position.
---@param x number
---@param y number
---@return number x
---@return number y
function camera.to_world(x, y) end

---The window (canvas) position where the last camera shows a world position.
---@param x number
---@param y number
---@return number x
---@return number y
function camera.to_screen(x, y) end

-- sound ---------------------------------------------------------------------

---Level 2. Sounds that load.sound cached. A name not in the cache logs one
---warning line and does nothing else.
---@class luahost.sound
sound = {}

---Plays the sound from its start, over itself in up to 4 voices (the oldest
---restarted beyond them).
---@param name string the name load.sound stored it under
function sound.play(name) end

---Stops the sound.
---@param name string the name load.sound stored it under
function sound.stop(name) end

---Pauses the sound where it is.
---@param name string the name load.sound stored it under
function sound.pause(name) end

---Goes on with a paused sound.
---@param name string the name load.sound stored it under
function sound.resume(name) end

---True while any voice of the sound plays (false while paused, or when not found).
---@param name string the name load.sound stored it under
---@return boolean
function sound.playing(name) end

---Sets the sound's volume.
---@param name string the name load.sound stored it under
---@param volume luahost.volume 0..1, clamped
function sound.volume(name, volume) end

---Sets the sound's pitch (its speed, frequencies and length).
---@param name string the name load.sound stored it under
---@param pitch luahost.pitch 0.125..8, clamped; 1 is the file's own
function sound.pitch(name, pitch) end

---Sets where the sound sits between left and right.
---@param name string the name load.sound stored it under
---@param pan luahost.pan -1 (left)..1 (right), clamped; 0 the centre
function sound.pan(name, pan) end

-- music ---------------------------------------------------------------------

---Level 2. Music streams that load.music cached; the host feeds every
---playing stream once a frame. A name not in the cache logs one warning line.
---@class luahost.music
music = {}

---Plays the stream from its start.
---@param name string the name load.music stored it under
function music.play(name) end

---Stops the stream and rewinds it.
---@param name string the name load.music stored it under
function music.stop(name) end

---Pauses the stream where it is.
---@param name string the name load.music stored it under
function music.pause(name) end

---Goes on with a paused stream.
---@param name string the name load.music stored it under
function music.resume(name) end

---True while the stream plays and is not paused.
---@param name string the name load.music stored it under
---@return boolean
function music.playing(name) end

---Sets the stream's volume.
---@param name string the name load.music stored it under
---@param volume luahost.volume 0..1, clamped
function music.volume(name, volume) end

---Sets the stream's pitch.
---@param name string the name load.music stored it under
---@param pitch luahost.pitch 0.125..8, clamped; 1 is the file's own
function music.pitch(name, pitch) end

---Sets where the stream sits between left and right.
---@param name string the name load.music stored it under
---@param pan luahost.pan -1 (left)..1 (right), clamped; 0 the centre
function music.pan(name, pan) end

---Moves a playing or paused stream to a position (play starts from 0).
---@param name string the name load.music stored it under
---@param seconds number clamped into 0..length
function music.seek(name, seconds) end

---The stream's length in seconds (0 when not found).
---@param name string the name load.music stored it under
---@return number
function music.length(name) end

---Seconds played from the stream's start (0 when not found).
---@param name string the name load.music stored it under
---@return number
function music.played(name) end

---Whether the stream starts again at its end.
---@param name string the name load.music stored it under
---@param looping boolean true (the default) starts again at the end
function music.loop(name, looping) end
