-- luahost demo: move the square with the arrow keys, click to drop a dot.
local x, y, speed = 400, 300, 240
local dots = {}

function _Init()
  set.title("luahost demo")
end

function _Update(dt)
  if key.down(key.RIGHT) then x = x + speed * dt end
  if key.down(key.LEFT) then x = x - speed * dt end
  if key.down(key.DOWN) then y = y + speed * dt end
  if key.down(key.UP) then y = y - speed * dt end
  if mouse.pressed(mouse.BUTTON_LEFT) then
    local mx, my = mouse.pos()
    dots[#dots + 1] = {mx, my}
  end
end

function _Draw()
  draw.color(40, 40, 60, 255)
  draw.rawtext("arrows move, click drops a dot, Escape quits", 20, 20, 20)
  draw.color(250, 200, 40, 255)
  draw.rect(x, y, 40, 40, 20, 20, 0)
  draw.color(200, 60, 60, 255)
  for _, d in ipairs(dots) do draw.circle(d[1], d[2], 6) end
end
