-- Input: the keyboard and the mouse.
-- Arrow keys move the square, Space prints, mouse buttons light the three
-- boxes, and Q quits (key.set_exit replaces Escape).
-- Run with ./run.sh examples/input

local x, y = 400, 300
local SPEED = 250
local buttons

function _Init()
  set.title("luahost example: input")
  key.set_exit(key.Q)
  -- The API tables exist from _Init on, not yet at the top level of the file
  buttons = {
    { name = "LEFT", code = mouse.BUTTON_LEFT },
    { name = "MIDDLE", code = mouse.BUTTON_MIDDLE },
    { name = "RIGHT", code = mouse.BUTTON_RIGHT },
  }
end

function _Update(dt)
  -- key.down is true for as long as a key is held: smooth movement
  if key.down(key.LEFT) then x = x - SPEED * dt end
  if key.down(key.RIGHT) then x = x + SPEED * dt end
  if key.down(key.UP) then y = y - SPEED * dt end
  if key.down(key.DOWN) then y = y + SPEED * dt end

  -- key.pressed and key.released are true in one frame only: events
  if key.pressed(key.SPACE) then print("pressed SPACE") end
  if key.released(key.SPACE) then print("released SPACE") end

  for _, b in ipairs(buttons) do
    if mouse.pressed(b.code) then
      local mx, my = mouse.pos()
      print(string.format("pressed %s at %d %d", b.name, mx, my))
    end
  end
end

function _Draw()
  draw.color(250, 200, 40, 255)
  draw.rect(x, y, 40, 40, 20, 20)

  for i, b in ipairs(buttons) do
    if mouse.down(b.code) then
      draw.color(60, 220, 120, 255)
    else
      draw.color(60, 60, 70, 255)
    end
    draw.rect(560 + (i - 1) * 70, 20, 60, 40)
  end

  local mx, my = mouse.pos()
  draw.color(255, 255, 255, 255)
  draw.circle(mx, my, 4)
  draw.rawtext(string.format("mouse %d, %d", mx, my), 20, 20, 20)
  draw.rawtext("arrows move, Space prints, buttons light up, Q quits", 20, 560, 20)
end
