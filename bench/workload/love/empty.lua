-- The host's start-up workload (../host/empty.lua) in LOVE: an empty
-- love.draw and the same markers; Escape quits. bench.py rewrites the next
-- line for other marks.
local MARK_A, MARK_B = 1, 30

local frames = -1

function love.load()
    love.graphics.setBackgroundColor(130 / 255, 130 / 255, 130 / 255, 1)
end

function love.update(dt)
    frames = frames + 1
    if frames == MARK_A or frames == MARK_B then
        io.write("FRAME ", frames, "\n")
        io.flush()
    end
end

function love.draw() end

function love.keypressed(key)
    if key == "escape" then love.event.quit() end
end
