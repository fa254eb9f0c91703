-- Typing a name for the high score (level 2): key.text gives what was typed
-- this frame as UTF-8, key.repeated repeats Backspace while it is held, the
-- loads answer whether they worked, sounds overlap, and _Id names the data
-- folder, so that the saved name follows the game wherever it is unpacked.
-- Run with ./run.sh examples/typing: type a name, Enter saves it, Escape
-- quits.

_Api = 2
_Id = "luahost-typing-example"

local name = ""
local font

-- The last character of a UTF-8 text removed
local function backspace(s)
  local cut = #s
  while cut > 0 and s:byte(cut) >= 0x80 and s:byte(cut) < 0xC0 do cut = cut - 1 end
  return s:sub(1, cut - 1)
end

function _Init()
  set.title("luahost example: typing")
  set.background(20, 24, 40)
  -- The demo's font when it is there, raylib's own font otherwise
  if load.font("ui", "../../demo/assets/DejaVuSansMono-Bold.ttf", 32) then font = "ui" end
  if not load.sound("blip", "../sound/blip.wav") then print("no sound") end
  name = store.load("name") or ""
  print("saved name: " .. name)
end

function _Update()
  local typed = key.text()
  if typed ~= "" then
    name = name .. typed
    sound.play("blip")                    -- quick keys overlap, none cut off
  end
  if key.pressed(key.BACKSPACE) or key.repeated(key.BACKSPACE) then name = backspace(name) end
  if key.pressed(key.ENTER) then
    print("saved: " .. tostring(store.save("name", name)) .. " " .. name)
  end
end

function _Draw()
  draw.color(200, 210, 255)
  draw.text(font, "Your name:", 60, 200, 32)
  local w = draw.measure(font, name, 32)
  draw.color(255, 255, 255)
  draw.text(font, name, 60, 200 + get.line_height(font, 32), 32)
  -- A caret after the text
  if math.floor(get.time() * 2) % 2 == 0 then
    draw.rect(62 + w, 200 + get.line_height(font, 32), 3, 32)
  end
  draw.color(120, 130, 170)
  draw.rect_line(50, 190, 700, 100, 2)
end
