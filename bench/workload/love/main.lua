-- The host's benchmark workload (../host/main.lua) in LOVE: the same counts,
-- positions, colours and markers; Escape quits. bench.py rewrites the next
-- line for other counts.
local SPRITES, RECTS, LINES, MARK_A, MARK_B, STEP = 5000, 5000, 100, 100, 600, 100

local sx, sy, rx, ry, tx, ty, texts = {}, {}, {}, {}, {}, {}, {}
for i = 0, SPRITES - 1 do
    sx[i + 1], sy[i + 1] = i * 37 % 784, i * 53 % 584
end
for i = 0, RECTS - 1 do
    rx[i + 1], ry[i + 1] = i * 41 % 784, i * 29 % 584
end
for j = 0, LINES - 1 do
    texts[j + 1] = string.format("line %03d: the quick brown fox jumps", j)
    tx[j + 1], ty[j + 1] = j * 13 % 400, j * 6 % 580
end

local frames = -1
local sprite

function love.load()
    love.graphics.setBackgroundColor(130 / 255, 130 / 255, 130 / 255, 1)
    if SPRITES > 0 then sprite = love.graphics.newImage("sprite.png") end
    if LINES > 0 then love.graphics.setNewFont(20) end
end

function love.update(dt)
    frames = frames + 1
    if frames >= MARK_A and frames <= MARK_B and (frames - MARK_A) % STEP == 0 then
        io.write("FRAME ", frames, "\n")
        io.flush()
    end
end

function love.draw()
    local g = love.graphics
    g.setColor(1, 1, 1, 1)
    for i = 1, SPRITES do g.draw(sprite, sx[i], sy[i]) end
    g.setColor(200 / 255, 80 / 255, 40 / 255, 1)
    for i = 1, RECTS do g.rectangle("fill", rx[i], ry[i], 8, 8) end
    g.setColor(20 / 255, 20 / 255, 20 / 255, 1)
    for j = 1, LINES do g.print(texts[j], tx[j], ty[j]) end
end

function love.keypressed(key)
    if key == "escape" then love.event.quit() end
end
