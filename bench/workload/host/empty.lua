-- Start-up workload for the host: an empty _Draw; "FRAME k" on standard output
-- when k frames have been presented, for k = MARK_A and MARK_B. bench.py
-- rewrites the next line for other marks.
local MARK_A, MARK_B = 1, 30

local frames = -1

function _Update(dt)
    frames = frames + 1
    if frames == MARK_A or frames == MARK_B then print("FRAME " .. frames) end
end

function _Draw() end
