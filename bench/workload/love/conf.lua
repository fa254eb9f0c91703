-- The host's window: 800x600, titled TEST. No vertical sync: the host's
-- frames are paced by raylib's timer alone.
function love.conf(t)
    t.window.title = "TEST"
    t.window.width = 800
    t.window.height = 600
    t.window.vsync = 0
end
