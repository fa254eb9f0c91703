-- A view of the game's own (level 2): a 320x180 canvas scaled into the
-- window in whole steps (sharp pixels, bars around it), a camera that follows
-- the player, zooms with the mouse wheel and turns with Q and E, and outlines.
-- Run with ./run.sh examples/view: the arrows move, the wheel zooms, a click
-- marks the spot under the cursor, F11 toggles fullscreen, and the window can
-- be resized. Escape quits.

_Api = 2

local W, H = 320, 180
local player = { x = 0, y = 0 }
local zoom, turn = 1, 0
local marks = {}
local full = false

function _Init()
  set.title("luahost example: view")
  set.background(24, 28, 44)
  set.canvas(W, H)          -- from the first frame on
  set.resizable(true)
  print("canvas " .. W .. "x" .. H)
end

function _Update(dt)
  local speed = 60 * dt
  if key.down(key.LEFT) then player.x = player.x - speed end
  if key.down(key.RIGHT) then player.x = player.x + speed end
  if key.down(key.UP) then player.y = player.y - speed end
  if key.down(key.DOWN) then player.y = player.y + speed end
  if key.down(key.Q) then turn = turn - 90 * dt end
  if key.down(key.E) then turn = turn + 90 * dt end
  local wheel = mouse.wheel()
  zoom = math.max(0.5, math.min(4, zoom + wheel * 0.25))
  if key.pressed(key.F11) then
    full = not full
    set.fullscreen(full)
  end
  -- The camera the frame will be drawn with, for the mouse's world position
  camera.begin(player.x, player.y, zoom, turn, W / 2, H / 2)
  if mouse.pressed(mouse.BUTTON_LEFT) then
    local mx, my = mouse.pos()                  -- canvas pixels
    local wx, wy = camera.to_world(mx, my)      -- world position
    marks[#marks + 1] = { x = wx, y = wy }
    print(string.format("mark at %d %d", math.floor(wx + 0.5), math.floor(wy + 0.5)))
  end
end

function _Draw()
  camera.begin(player.x, player.y, zoom, turn, W / 2, H / 2)
  -- The world: a grid of outlines around the origin
  draw.color(60, 70, 100)
  for gx = -160, 160, 40 do
    for gy = -120, 120, 40 do
      draw.rect_line(gx - 16, gy - 16, 32, 32)
    end
  end
  draw.color(240, 200, 80)
  draw.polygon(0, 0, 6, 20, 0)
  draw.color(255, 255, 255)
  draw.polygon_line(0, 0, 6, 24, 0, 2)
  draw.color(120, 220, 160)
  for _, m in ipairs(marks) do draw.circle_line(m.x, m.y, 5, 1) end
  draw.color(250, 90, 90)
  draw.round_rect(player.x - 6, player.y - 6, 12, 12, 0.5)
  camera.finish()
  -- The HUD, in canvas pixels
  draw.color(255, 255, 255)
  draw.rawtext(string.format("zoom %.2f", zoom), 4, 4, 10)
end
