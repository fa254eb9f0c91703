-- Benchmark workload for the host: SPRITES textured sprites, RECTS rectangles
-- and LINES text lines every frame; "FRAME k" on standard output when k frames
-- have been presented, for k = MARK_A, MARK_A + STEP, ... up to MARK_B.
-- bench.py rewrites the next line for other counts. bare_raylib.cpp makes the
-- same raylib calls.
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

function _Init()
    if SPRITES > 0 then load.texture("sprite", "sprite.png") end
end

function _Update(dt)
    frames = frames + 1
    if frames >= MARK_A and frames <= MARK_B and (frames - MARK_A) % STEP == 0 then
        print("FRAME " .. frames)
    end
end

function _Draw()
    local texture, rect, rawtext = draw.texture, draw.rect, draw.rawtext
    draw.color(255, 255, 255, 255)
    for i = 1, SPRITES do texture("sprite", sx[i], sy[i]) end
    draw.color(200, 80, 40, 255)
    for i = 1, RECTS do rect(rx[i], ry[i], 8, 8) end
    draw.color(20, 20, 20, 255)
    for j = 1, LINES do rawtext(texts[j], tx[j], ty[j], 20) end
end
