-- Idle workload for the host: a game that draws nothing. "FRAME k" on
-- standard output when k frames have been presented, for k = MARK_A and
-- MARK_B, then "PERIODS n mean sd max" (milliseconds): the periods of the
-- frames between the two as raylib measured them (the dt _Update gets is the
-- last frame's), their mean, standard deviation and largest distance from
-- the mean. bench.py rewrites the next line for other marks; bare_raylib.cpp
-- prints the same line.
local MARK_A, MARK_B = 60, 660

local frames, n, sum, periods = -1, 0, 0.0, {}

function _Update(dt)
    frames = frames + 1
    if frames > MARK_A and frames <= MARK_B then
        n = n + 1
        periods[n] = dt * 1000.0
        sum = sum + periods[n]
    end
    if frames == MARK_A or frames == MARK_B then print("FRAME " .. frames) end
    if frames == MARK_B and n > 0 then
        local mean, sq, far = sum / n, 0.0, 0.0
        for i = 1, n do
            local d = periods[i] - mean
            sq = sq + d * d
            if math.abs(d) > far then far = math.abs(d) end
        end
        print(string.format("PERIODS %d %.4f %.4f %.4f", n, mean, math.sqrt(sq / n), far))
    end
end

function _Draw() end
