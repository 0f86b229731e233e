-- The title screen: two plain quads of the interface's magenta and cyan
-- textures in the upper-left and lower-right quarters of the 640 x 480
-- interface space, then the menu: a dark band across the middle with the
-- three menu lines of the strings file on it, white, in face 0. The second
-- quad slides down into place within half a second (a step of every phase
-- on a clamp track). Once loading is done, button A or X goes on to the
-- song select with a menu sound.
title_entered = (title_entered or 0) + 1

-- The menu sound (a bank of the game's sound table).
local kMoveSound = 1
local leaving = false

-- The middle of the font atlas's block of opaque white texels (its top-left
-- 4 x 4 texels of the 512 x 256 atlas, texture 0): a plain colour through it.
local kWhiteBlock = {tex = 0, u = 1.5 / 512, v = 1.5 / 256, uWidth = 1 / 512, vHeight = 1 / 256}

local kMenuLines = {
  {key = "TITLE_PLAY", y = 170},
  {key = "TITLE_OPTIONS", y = 230},
  {key = "TITLE_QUIT", y = 290},
}

function ScreenInit()
  element.CreateElement({
    type = 0, x = 40, y = 40, z = 0, width = 160, height = 100, anchor = 0,
    colour = "255 255 255 255",
    uv = {tex = 1, u = 0, v = 0, uWidth = 1, vHeight = 1},
  })
  element.CreateElement({
    type = 0, x = 440, y = 340, z = 0, width = 160, height = 100, anchor = 0,
    colour = "255 255 255 255",
    uv = {tex = 2, u = 0, v = 0, uWidth = 1, vHeight = 1},
    tracks = {{mode = 2, limit = 0.5, start = 0, reset = true}},
    steps = {{type = 0, when = 3, start = 0, duration = 0.5, track = 0,
              fromX = 440, fromY = 240, fromZ = 0, toX = 440, toY = 340, toZ = 0}},
  })
  -- The menu's backing band, full width from y 150 to 330, opaque dark blue
  -- (colours are alpha, red, green, blue).
  element.CreateElement({
    type = 0, x = 0, y = 150, z = 0, width = 640, height = 180, anchor = 0,
    colour = "255 24 24 40",
    uv = kWhiteBlock,
  })
  -- The menu lines: texts of the strings file by their pool index, a line
  -- 36 units high with no wrapping box.
  for _, line in ipairs(kMenuLines) do
    element.CreateElement({
      type = 1, x = 180, y = line.y, z = 0, width = 0, height = 36, anchor = 0,
      colour = "255 255 255 255",
      text = Strings[line.key], font = 0,
    })
  end
end

function ScreenStart()
  -- No entering or leaving time: the title shows from its first frame.
  screen.SetScreenManagerValue(0, 0)
end

-- The title has no per-frame work; defined so that no earlier screen's
-- stays in force.
function OnFrame(step)
end

-- A press is taken once per visit, and only after loading: the song
-- select reads scores and starts a session, whose tasks loading makes.
function OnEvent(name, value1, value2)
  if name == "LoadingComplete" then loading_complete = true end
  if leaving or not loading_complete or (name ~= "ACCEPT" and name ~= "PRESS_6") then return end
  leaving = true
  game.PlayMenuSound(kMoveSound)
  screen.ChangeScreen("screens/song_select.lua")
end
