-- Sound: level 2's sound, music and gamepad tables.
-- Space (or a gamepad's A) plays the blip; Left/Right (or the left stick)
-- pan it, Up/Down change its pitch; M pauses and resumes the drone,
-- + and - change the master volume.
-- Run with ./run.sh examples/sound
_Api = 2 -- without it there is no sound, no music and one gamepad constant

local pan, pitch, master = 0, 1, 1

function _Init()
  set.title("luahost example: sound")
  load.sound("blip", "blip.wav")
  load.music("drone", "drone.wav")
  music.volume("drone", 0.4)
  music.play("drone") -- it loops; the host refills it every frame
  print(string.format("drone: %.1f s, gamepad: %s", music.length("drone"),
                      gamepad.name(0) or "none"))
end

local function clamp(v, lo, hi) return math.max(lo, math.min(hi, v)) end

function _Update(dt)
  if key.down(key.LEFT) then pan = clamp(pan - dt, -1, 1) end
  if key.down(key.RIGHT) then pan = clamp(pan + dt, -1, 1) end
  if gamepad.available(0) then pan = gamepad.axis(0, gamepad.AXIS_LEFT_X) end
  if key.down(key.UP) then pitch = clamp(pitch + dt, 0.5, 2) end
  if key.down(key.DOWN) then pitch = clamp(pitch - dt, 0.5, 2) end
  if key.pressed(key.SPACE) or gamepad.pressed(0, gamepad.BUTTON_RIGHT_FACE_DOWN) then
    sound.pan("blip", pan)
    sound.pitch("blip", pitch)
    sound.play("blip")
    print(string.format("blip at pan %.2f, pitch %.2f", pan, pitch))
  end
  if key.pressed(key.M) then
    if music.playing("drone") then music.pause("drone") else music.resume("drone") end
  end
  if key.pressed(key.EQUAL) or key.pressed(key.KP_ADD) then master = clamp(master + 0.1, 0, 1) end
  if key.pressed(key.MINUS) or key.pressed(key.KP_SUBTRACT) then master = clamp(master - 0.1, 0, 1) end
  set.volume(master)
end

function _Draw()
  draw.color(240, 240, 240, 255)
  draw.rawtext("Space: blip   Left/Right: pan   Up/Down: pitch   M: drone   +/-: volume", 20, 20, 18)
  draw.rawtext(string.format("pan %.2f   pitch %.2f   volume %.1f   drone %s at %.1f s", pan, pitch,
                             master, music.playing("drone") and "playing" or "paused",
                             music.played("drone")), 20, 60, 18)
  -- the pan as a dot between two speakers
  draw.color(90, 90, 110, 255)
  draw.rect(100, 300, 600, 4)
  draw.color(240, 200, 60, 255)
  draw.circle(400 + pan * 300, 302, 14)
  if sound.playing("blip") then
    draw.color(120, 220, 140, 255)
    draw.circle(400, 420, 30 * pitch)
  end
end
