-- Level 2: a game that sets _Api = 2 at its top level gets text in its own
-- fonts (draw.text, draw.measure), sprite-sheet cells (draw.sprite), a
-- background colour (set.background), window and clock queries (get) and
-- text kept across runs (store).
-- Run with ./run.sh examples/level2: Left and Right walk, Space spins,
-- Escape quits. The steps you walk add up from one run to the next.

_Api = 2 -- read by the host after this top level has run

local W = 800
local FONT = "../../demo/assets/DejaVuSansMono-Bold.ttf" -- the demo's font
local CELL = 16 -- walker.png: four 16x16 frames side by side
local SCALE = 6

local x, facing, frame_time, frame = W / 2, 1, 0, 0
local spin = 0
local steps, saved

function _Init()
  set.title("luahost example: level 2")
  set.background(30, 34, 52)
  load.font("title", FONT, 40)
  load.font("ui", FONT, 20)
  load.texture("walker", "walker.png")
  -- nil the first time; the text saved by an earlier run after that
  steps = tonumber(store.load("steps")) or 0
  saved = steps
  print("steps so far: " .. steps)
end

function _Update(dt)
  local dx = 0
  if key.down(key.LEFT) then dx = -1 end
  if key.down(key.RIGHT) then dx = 1 end
  if dx ~= 0 then
    facing = dx
    x = math.max(60, math.min(W - 60, x + dx * 150 * dt))
    frame_time = frame_time + dt
    if frame_time > 0.12 then
      frame_time = 0
      frame = (frame + 1) % 4
      steps = steps + 1
    end
  end
  if key.pressed(key.SPACE) then spin = 360 end
  spin = math.max(0, spin - 720 * dt)
end

local function centred(font, text, y, size)
  local w = draw.measure(font, text, size)
  draw.text(font, text, (W - w) / 2, y, size)
end

function _Draw()
  draw.color(255, 230, 120, 255)
  centred("title", "Level 2", 40, 40)

  -- One cell of the sheet, mirrored when facing left (a negative source
  -- width), six times its size, turned about its centre while it spins
  local side = CELL * SCALE
  draw.color(255, 255, 255, 255)
  draw.sprite("walker", frame * CELL, 0, facing * CELL, CELL, x, 330, side, side, side / 2,
    side / 2, spin)

  local w, h = get.size()
  local wx, wy = get.pos()
  draw.color(200, 210, 240, 255)
  draw.text("ui", string.format("steps %d (saved %d)", steps, saved), 20, h - 90, 20)
  draw.text("ui", string.format("window %dx%d at %d,%d", w, h, wx, wy), 20, h - 60, 20)
  draw.text("ui", string.format("%.1f s, %d fps", get.time(), get.fps()), 20, h - 30, 20)
  -- The built-in font measures as draw.rawtext draws it
  local hint = "Left/Right walk, Space spins"
  draw.rawtext(hint, W - 20 - draw.measure(nil, hint, 20), h - 30, 20)
end

function _Shutdown()
  if steps ~= saved then
    -- false (and a warning line) when it could not be written
    print("saved: " .. tostring(store.save("steps", tostring(steps))))
  end
end
