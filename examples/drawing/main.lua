-- Drawing: every shape of the draw table, in the current draw colour.
-- Run with ./run.sh examples/drawing; Escape quits.

local angle = 0

function _Init()
  set.title("luahost example: drawing")
end

function _Update(dt)
  angle = (angle + 45 * dt) % 360
end

function _Draw()
  -- draw.color sets the colour of everything drawn after it, until the next call
  draw.color(30, 30, 40, 255)
  draw.rect(0, 0, 800, 600)

  draw.color(230, 60, 60, 255)
  draw.rect(40, 60, 120, 80)                           -- top-left corner at (40, 60)
  draw.color(240, 180, 40, 255)
  draw.rect(300, 100, 120, 80, 60, 40, angle)          -- centred at (300, 100), turning

  draw.color(60, 200, 120, 255)
  draw.circle(520, 100, 45)
  draw.color(80, 160, 240, 255)
  draw.ellipse(690, 100, 70, 35)                       -- centre in whole pixels

  draw.color(200, 120, 240, 255)
  draw.triangle(100, 280, 50)                          -- apex up, inside a 100 px square
  draw.color(255, 255, 255, 255)
  draw.line(200, 230, 380, 330, 4)
  draw.color(120, 240, 255, 255)
  draw.bezier(420, 230, 600, 330, 3)                   -- an S-curve between the points

  -- A row of single pixels: draw.pixel wants whole numbers
  draw.color(255, 255, 0, 255)
  for x = 640, 760, 4 do
    draw.pixel(x, 280)
  end

  -- With no 3D camera a thin cube at z = 0 shows as a rectangle
  draw.color(150, 150, 160, 255)
  draw.cube(400, 430, 0, 200, 40, 1)

  -- Alpha: a half-transparent square over the others
  draw.color(255, 255, 255, 120)
  draw.rect(60, 380, 160, 160)

  draw.color(255, 255, 255, 255)
  draw.rawtext("draw.rect  circle  ellipse  triangle  line  bezier  pixel  cube", 40, 540, 20)
end
