-- Soak script: draws and queries every frame, loads now and then, and says
-- where it is every 100 frames. soak.py fills in the numbers below.
--
-- Successful loads (under new names, and a few under an old name, whose
-- earlier resource then stays loaded) all happen during the warm-up, so that
-- what the script keeps is bounded and in place before memory is measured;
-- after it, loads under old names keep coming but fail, which must change
-- nothing.
local FRAMES = @FRAMES@        -- frames to run before saying "SOAK done"
local WARMUP = @WARMUP@        -- frames of the warm-up
local NEW_EVERY = @NEW_EVERY@  -- frames between loads under a new name
local MAX_NEW = @MAX_NEW@      -- new names at most

frame = 0
local new_names, reloads = 0, 0

function _Init()
  load.texture('sprite', 'sprite.png')
  load.image('picture', 'sprite.png')
  load.model('cube', 'cube.obj')
  load.font('font', 'font.ttf', 16)
  load.wave('beep', 'beep.wav')
  load.sound('beep', 'beep.wav')
  load.music('tune', 'beep.wav')
end

function _Update(dt)
  frame = frame + 1
  -- Every query of the input tables, every frame
  for k = 32, 96 do
    local _ = key.down(k), key.pressed(k), key.released(k), key.up(k)
  end
  for b = 0, 2 do
    local _ = mouse.down(b), mouse.pressed(b), mouse.released(b), mouse.up(b)
  end
  local mx, my = mouse.pos()
  -- An argument error caught by the script, every frame
  pcall(draw.pixel, 'not a number', my)
  -- Loads under new names, and now and then under an old name
  if frame <= WARMUP and frame % NEW_EVERY == 0 and new_names < MAX_NEW then
    new_names = new_names + 1
    load.texture('sprite' .. new_names, 'sprite.png')
    if new_names % 8 == 0 then
      load.model('cube' .. new_names, 'cube.obj')
      load.wave('beep' .. new_names, 'beep.wav')
      load.sound('beep' .. new_names, 'beep.wav')
      reloads = reloads + 1
      load.texture('sprite', 'sprite.png')
    end
  end
  -- Failing loads under names that hold resources: nothing changes
  if frame % 97 == 0 then
    load.texture('sprite', 'missing.png')
    load.model('cube', 'missing.obj')
    load.sound('beep', 'missing.wav')
    load.font('font', 'missing.ttf')
  end
  if frame % 300 == 0 then set.title('soak ' .. frame) end
  if frame % 100 == 0 then
    print(string.format('SOAK frame %d lua_kb %.0f new_names %d reloads %d', frame,
                        collectgarbage('count'), new_names, reloads))
  end
  if frame == FRAMES then print(string.format('SOAK done new_names %d reloads %d', new_names, reloads)) end
end

function _Draw()
  local t = frame % 256
  draw.color(t, 255 - t, 128, 255)
  draw.rect(10, 10, 100, 60, 0, 0, frame % 360)
  draw.circle(200, 100, 30)
  draw.ellipse(300, 100, 40, 20)
  draw.line(0, 0, 800, 600, 2)
  draw.bezier(0, 600, 800, 0, 2)
  draw.triangle(400, 300, 25)
  draw.pixel(5, 5)
  draw.rawtext('frame ' .. frame, 10, 560, 20)
  draw.color(255, 255, 255, 255)
  draw.texture('sprite', 500, 50, frame % 360, 2)
  for i = 1, new_names, 4 do draw.texture('sprite' .. i, 20 * (i % 40), 400) end
  draw.cube(0, 0, 0, 1, 1, 1)
  draw.model('cube', 0, 0, 0)
  -- A name that is not there, and an error the host reports, now and then
  if frame % 500 == 0 then
    draw.texture('nothing', 0, 0)
    error('soak error at frame ' .. frame)
  end
end
