-- Loading: media go into the host's cache under names you choose, and the
-- drawing functions find them by name.
-- Run with ./run.sh examples/loading; Escape quits.

local t = 0

function _Init()
  set.title("luahost example: loading")
  -- Load once, in _Init; the path is relative to this folder
  load.texture("tile", "hello.png")

  -- A load that fails raises no error: the log gets
  -- "WARNING: TEXTURE FAIL: no-such-file.png" and the name stays unknown
  load.texture("ghost", "no-such-file.png")
end

function _Update(dt)
  t = t + dt
end

function _Draw()
  -- White draws the texture with its own colours
  draw.color(255, 255, 255, 255)
  draw.texture("tile", 100, 100, 0, 2)            -- 32x32 drawn at twice the size
  draw.texture("tile", 300, 100, 0, 4)

  -- Any other colour tints it; rotation turns it about its top-left corner
  draw.color(255, 120, 120, 255)
  draw.texture("tile", 600, 130, t * 90 % 360, 3)

  draw.color(255, 255, 255, 255)
  draw.rawtext("load.texture once, draw.texture by name every frame", 40, 540, 20)
end
