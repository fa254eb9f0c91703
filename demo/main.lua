-- Orb Hunter: the luahost demo.
--
-- Arrow keys (or WASD) move the ship, the mouse aims, a left click fires.
-- With a gamepad: the left stick or the d-pad moves, A (the lower face
-- button) fires straight up, Start pauses and starts again.
-- Pop the orbs before they reach the ground, fly into the stars to catch
-- them (+5 and a life back). Hits in a row raise the combo.
-- P pauses, Enter starts again after a game over, Escape quits.
--
-- The game logs its events on standard output ("orb 1 at 400 220",
-- "hit orb 1 (+1), score 1", ...): handy when you follow a game, and what the
-- end-to-end test of the demo steers by.
--
-- The demo asks for the host's API level 2: text in its own font, measured
-- to centre it, sprites turned about their centres, a background colour,
-- the best score kept from one run to the next, sounds, music and the
-- gamepad; a frame of its own size (a canvas), scaled into a window the
-- player can resize (F11: fullscreen), and a camera that shakes the world
-- when a life is lost.
_Api = 2

local W, H = 800, 600
local GROUND = 572
local SHIP_SPEED = 320
local MAX_DT = 1 / 20 -- a slow frame never moves anything further than this
local MAX_LIVES = 3
local MAX_COMBO = 5
local LASER_TIME = 0.3 -- seconds the laser stays on screen
local FIRST_ORB = { x = 400, y = 220 }
local FIRST_STAR = { x = 620, y = 520 }

local ship, orbs, stars, sparks, laser
local score, lives, combo, best, saved_best
local state -- "waiting", "playing", "paused" or "over"
local paused_from -- the state that P goes back to
local clock, spawn_timer, star_timer
local orb_count, star_count
local sky = {}
local shake = 0 -- seconds the camera still shakes
local full = false

-- Development mode's live reload runs this file again inside the running
-- game when it is saved: the state above then comes back from the code that
-- ran until now (its _State, at the end of this file), so a change goes into
-- the game where it is instead of a game that has not started
if _State then
  ship, orbs, stars, sparks, laser, score, lives, combo, best, saved_best, state, paused_from,
    clock, spawn_timer, star_timer, orb_count, star_count, sky, shake, full = _State()
end

-- Helpers -------------------------------------------------------------------

local function log(fmt, ...)
  print(string.format(fmt, ...))
end

local function show_score()
  set.title(string.format("Orb Hunter - Score: %d", score))
end

local function add_score(points)
  score = score + points
  if score > best then best = score end
  show_score()
end

local function distance(ax, ay, bx, by)
  return math.sqrt((ax - bx) ^ 2 + (ay - by) ^ 2)
end

-- Draws a square texture of `size` pixels centred on (cx, cy), scaled and
-- turned by `angle` degrees about its centre
local function draw_centred(name, cx, cy, size, angle, scale)
  local side = size * scale
  draw.sprite(name, 0, 0, size, size, cx, cy, side, side, side / 2, side / 2, angle)
end

-- Text in the demo's font at one of the sizes it was loaded at
local function text(s, x, y, size)
  draw.text("mono" .. size, s, x, y, size)
end

local function centred_text(s, y, size)
  text(s, (W - draw.measure("mono" .. size, s, size)) / 2, y, size)
end

-- The best score of earlier runs, kept by the host in the game's data folder
local function save_best()
  if best > saved_best and store.save("best", tostring(best)) then
    saved_best = best
  end
end

local function burst(x, y, r, g, b)
  for i = 1, 10 do
    local a = i * math.pi / 5 + math.random() * 0.5
    local speed = 60 + math.random() * 120
    sparks[#sparks + 1] = {
      x = x, y = y, vx = math.cos(a) * speed, vy = math.sin(a) * speed,
      life = 0.6, r = r, g = g, b = b,
    }
  end
end

-- Game state ----------------------------------------------------------------

local function spawn_orb(x, y, still)
  orb_count = orb_count + 1
  local scale = still and 1 or 0.6 + math.random() * 0.4
  local orb = {
    id = orb_count, x = x, y = y, base_x = x, scale = scale, radius = 28 * scale,
    speed = still and 0 or math.min(170, 45 + clock * 2),
    wobble = still and 0 or 10 + math.random() * 30, phase = math.random() * 6.28,
  }
  orbs[#orbs + 1] = orb
  return orb
end

local function spawn_star(x, y, still)
  star_count = star_count + 1
  stars[#stars + 1] = { id = star_count, x = x, y = y, speed = still and 0 or 70, angle = 0 }
  log("star %d at %d %d", star_count, x, y)
end

local function reset()
  ship = { x = W / 2, y = 520 }
  orbs, stars, sparks, laser = {}, {}, {}, nil
  score, lives, combo = 0, MAX_LIVES, 0
  clock, spawn_timer, star_timer = 0, 0, 10
  orb_count, star_count = 0, 0
  state = "waiting"
  music.play("theme")
  -- The first orb waits, still, until it is hit: that starts the game
  local first = spawn_orb(FIRST_ORB.x, FIRST_ORB.y, true)
  log("orb %d at %d %d", first.id, first.x, first.y)
  show_score()
end

local function lose_life()
  lives = lives - 1
  combo = 0
  sound.play("thud")
  shake = 0.35
  log("lost a life, %d left", lives)
  if lives <= 0 then
    state = "over"
    music.stop("theme")
    log("game over, score %d", score)
    save_best()
  end
end

local function fire(mx, my)
  laser = { x = mx, y = my, life = LASER_TIME }
  -- The nearest orb under the cursor pops
  local hit, hit_index, nearest = nil, nil, math.huge
  for i, orb in ipairs(orbs) do
    local d = distance(orb.x, orb.y, mx, my)
    if d <= orb.radius + 4 and d < nearest then
      hit, hit_index, nearest = orb, i, d
    end
  end
  if not hit then
    combo = 0
    return
  end
  table.remove(orbs, hit_index)
  sound.pitch("pop", 1 + combo * 0.1) -- higher with every hit in a row
  sound.play("pop")
  combo = math.min(MAX_COMBO, combo + 1)
  add_score(combo)
  burst(hit.x, hit.y, 240, 110, 220)
  log("hit orb %d (+%d), score %d", hit.id, combo, score)
  if state == "waiting" then
    state = "playing"
    spawn_star(FIRST_STAR.x, FIRST_STAR.y, true)
  end
end

-- The gamepad's shot: straight up from the ship, at the lowest orb in line
local function fire_up()
  local target
  for _, orb in ipairs(orbs) do
    if math.abs(orb.x - ship.x) <= orb.radius and orb.y < ship.y
        and (not target or orb.y > target.y) then
      target = orb
    end
  end
  if target then fire(target.x, target.y) else fire(ship.x, 0) end
end

local function move_ship(dt)
  local dx, dy = 0, 0
  if key.down(key.LEFT) or key.down(key.A) then dx = dx - 1 end
  if key.down(key.RIGHT) or key.down(key.D) then dx = dx + 1 end
  if key.down(key.UP) or key.down(key.W) then dy = dy - 1 end
  if key.down(key.DOWN) or key.down(key.S) then dy = dy + 1 end
  if gamepad.available(0) then
    local function pad(button) return gamepad.down(0, button) and 1 or 0 end
    dx = dx + gamepad.axis(0, gamepad.AXIS_LEFT_X)
      + pad(gamepad.BUTTON_LEFT_FACE_RIGHT) - pad(gamepad.BUTTON_LEFT_FACE_LEFT)
    dy = dy + gamepad.axis(0, gamepad.AXIS_LEFT_Y)
      + pad(gamepad.BUTTON_LEFT_FACE_DOWN) - pad(gamepad.BUTTON_LEFT_FACE_UP)
    dx, dy = math.max(-1, math.min(1, dx)), math.max(-1, math.min(1, dy))
  end
  ship.x = math.max(24, math.min(W - 24, ship.x + dx * SHIP_SPEED * dt))
  ship.y = math.max(360, math.min(GROUND - 24, ship.y + dy * SHIP_SPEED * dt))
end

local function update_orbs(dt)
  spawn_timer = spawn_timer - dt
  if state == "playing" and spawn_timer <= 0 then
    spawn_orb(math.random(40, W - 40), -30, false)
    spawn_timer = math.max(0.45, 1.6 - clock * 0.02)
  end
  for i = #orbs, 1, -1 do
    local orb = orbs[i]
    orb.y = orb.y + orb.speed * dt
    orb.x = orb.base_x + math.sin(clock * 2 + orb.phase) * orb.wobble
    if orb.y - orb.radius > GROUND then
      table.remove(orbs, i)
      burst(orb.x, GROUND, 255, 80, 60)
      lose_life()
      if state == "over" then return end
    end
  end
end

local function update_stars(dt)
  star_timer = star_timer - dt
  if star_timer <= 0 then
    spawn_star(math.random(40, W - 40), -20, false)
    star_timer = 8 + math.random() * 4
  end
  for i = #stars, 1, -1 do
    local star = stars[i]
    star.y = star.y + star.speed * dt
    star.angle = (star.angle + 90 * dt) % 360
    if distance(star.x, star.y, ship.x, ship.y) < 40 then
      table.remove(stars, i)
      sound.play("chime")
      lives = math.min(MAX_LIVES, lives + 1)
      add_score(5)
      burst(star.x, star.y, 255, 220, 80)
      log("caught star %d (+5), score %d", star.id, score)
    elseif star.y > GROUND then
      table.remove(stars, i)
    end
  end
end

local function update_effects(dt)
  shake = math.max(0, shake - dt)
  for i = #sparks, 1, -1 do
    local s = sparks[i]
    s.x, s.y = s.x + s.vx * dt, s.y + s.vy * dt
    s.life = s.life - dt
    if s.life <= 0 then table.remove(sparks, i) end
  end
  if laser then
    laser.life = laser.life - dt
    if laser.life <= 0 then laser = nil end
  end
end

-- Callbacks -----------------------------------------------------------------

function _Init()
  load.texture("ship", "assets/ship.png")
  load.texture("orb", "assets/orb.png")
  load.texture("star", "assets/star.png")
  -- One font at each size the demo draws text at: crisp glyphs
  for _, size in ipairs({ 20, 30 }) do
    load.font("mono" .. size, "assets/DejaVuSansMono-Bold.ttf", size)
  end
  set.background(12, 14, 36)
  -- The game draws 800x600 whatever the window: scaled in whole steps,
  -- centred, when the player makes the window larger
  set.canvas(W, H)
  set.resizable(true)
  load.sound("pop", "assets/pop.wav")
  load.sound("chime", "assets/chime.wav")
  load.sound("thud", "assets/thud.wav")
  load.music("theme", "assets/theme.wav")
  music.volume("theme", 0.6)

  for i = 1, 90 do
    sky[i] = {
      x = math.random(0, W - 1), y = math.random(0, GROUND - 1),
      phase = math.random() * 6.28, big = i % 4 == 0,
    }
  end
  best = tonumber(store.load("best")) or 0
  saved_best = best
  log("best score so far: %d", best)
  reset()
  log("Orb Hunter: arrows/WASD move, mouse aims, click fires, P pauses, Escape quits")
  log("gamepad: %s", gamepad.name(0) or "none (one can be plugged in while the game runs)")
end

function _Update(dt)
  dt = math.min(dt, MAX_DT)
  if key.pressed(key.F11) then
    full = not full
    set.fullscreen(full)
  end
  if state == "over" then
    if key.pressed(key.ENTER) or key.pressed(key.KP_ENTER)
        or gamepad.pressed(0, gamepad.BUTTON_MIDDLE_RIGHT) then
      reset()
    end
    update_effects(dt)
    return
  end
  if key.pressed(key.P) or gamepad.pressed(0, gamepad.BUTTON_MIDDLE_RIGHT) then
    if state == "paused" then
      state = paused_from
      music.resume("theme")
    else
      paused_from, state = state, "paused"
      music.pause("theme")
    end
  end
  if state == "paused" then return end

  clock = clock + dt
  move_ship(dt)
  if mouse.pressed(mouse.BUTTON_LEFT) then
    fire(mouse.pos())
  elseif gamepad.pressed(0, gamepad.BUTTON_RIGHT_FACE_DOWN) then
    fire_up()
  end
  update_orbs(dt)
  if state ~= "over" then update_stars(dt) end
  update_effects(dt)
end

local function draw_background()
  for _, s in ipairs(sky) do
    local glow = 120 + math.floor(100 * math.sin(clock * 1.5 + s.phase))
    draw.color(glow, glow, 255, 255)
    if s.big then
      draw.circle(s.x, s.y, 1.5)
    else
      draw.pixel(s.x, s.y)
    end
  end
  draw.color(40, 46, 90, 255)
  draw.rect(0, GROUND, W, H - GROUND)
  draw.color(90, 100, 180, 255)
  draw.line(0, GROUND, W, GROUND, 2)
end

local function draw_ship()
  -- Engine flame under the ship, flickering
  local flicker = math.sin(clock * 40) * 2
  draw.color(255, 150, 40, 200)
  draw.ellipse(math.floor(ship.x), math.floor(ship.y + 22), 5, 9 + flicker)
  draw.color(255, 240, 160, 230)
  draw.ellipse(math.floor(ship.x), math.floor(ship.y + 20), 2, 5 + flicker)
  draw.color(255, 255, 255, 255)
  draw.texture("ship", ship.x - 24, ship.y - 24)
end

local function draw_hud()
  draw.color(255, 255, 255, 255)
  text(string.format("SCORE %d", score), 16, 10, 30)
  draw.color(170, 180, 230, 255)
  text(string.format("BEST %d", best), 16, 46, 20)
  if combo > 1 then
    draw.color(255, 210, 90, 255)
    text(string.format("COMBO x%d", combo), 16, 70, 20)
  end
  draw.color(255, 255, 255, 255)
  for i = 1, lives do
    draw.texture("ship", W - 16 - i * 30, 12, 0, 0.5)
  end
end

local function draw_message()
  local lines
  if state == "waiting" then
    lines = { "Shoot the orb to start!", "arrows/WASD move, click fires" }
  elseif state == "paused" then
    lines = { "Paused", "P to go on" }
  elseif state == "over" then
    lines = { "GAME OVER", "Enter to play again" }
  end
  if not lines then return end
  draw.color(0, 0, 0, 140)
  draw.rect(W / 2, 380, 460, 80, 230, 40, 0)
  draw.color(255, 255, 255, 255)
  centred_text(lines[1], 350, 30)
  draw.color(190, 200, 240, 255)
  centred_text(lines[2], 390, 20)
end

function _Draw()
  -- The world through a camera: still, or shaking after a life was lost
  local sx, sy = 0, 0
  if shake > 0 then
    sx, sy = math.sin(clock * 90) * 6 * shake / 0.35, math.cos(clock * 70) * 4 * shake / 0.35
  end
  camera.begin(sx, sy)
  draw_background()

  draw.color(255, 255, 255, 255)
  for _, orb in ipairs(orbs) do
    draw_centred("orb", orb.x, orb.y, 64, 0, orb.scale)
  end
  for _, star in ipairs(stars) do
    draw_centred("star", star.x, star.y, 40, star.angle, 1)
  end
  draw_ship()

  if laser then
    draw.color(120, 240, 255, math.floor(255 * laser.life / LASER_TIME))
    draw.bezier(ship.x, ship.y - 22, laser.x, laser.y, 3)
  end
  for _, s in ipairs(sparks) do
    draw.color(s.r, s.g, s.b, math.floor(255 * s.life / 0.6))
    draw.circle(s.x, s.y, 2 + (0.6 - s.life) * 6)
  end

  camera.finish()

  -- Crosshair: a small triangle marks the aim above the cross
  local mx, my = mouse.pos()
  draw.color(255, 255, 255, 200)
  draw.line(mx - 10, my, mx - 4, my, 2)
  draw.line(mx + 4, my, mx + 10, my, 2)
  draw.line(mx, my - 10, mx, my - 4, 2)
  draw.line(mx, my + 4, mx, my + 10, 2)
  draw.triangle(mx, my - 15, 3)

  draw_hud()
  draw_message()
end

function _Shutdown()
  save_best()
  log("bye: best score %d", best)
end

function _State()
  return ship, orbs, stars, sparks, laser, score, lives, combo, best, saved_best, state,
    paused_from, clock, spawn_timer, star_timer, orb_count, star_count, sky, shake, full
end
