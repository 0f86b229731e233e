-- The leaderboard screen: an opaque black background over the 640 x 480
-- interface space, and once loading is done and the players' sign-ins have
-- been taken from their notifications (30 frames after the start-up
-- event), console user 0's sign-in captured and one leaderboard of player
-- 0's view 49 from rank 1: the rank, the name and the rating of at most ten
-- rows, white, from y 120 down.
leaderboard_entered = (leaderboard_entered or 0) + 1

-- The middle of the font atlas's block of opaque white texels (texture 0),
-- a plain colour through it.
local kWhiteBlock = {tex = 0, u = 1.5 / 512, v = 1.5 / 256, uWidth = 1 / 512, vHeight = 1 / 256}

local loaded = false
local frames_since_loaded = 0
local board = nil

function ScreenInit()
  element.CreateElement({
    type = 0, x = 0, y = 0, z = 0, width = 640, height = 480, anchor = 0,
    colour = "255 0 0 0",
    uv = kWhiteBlock,
  })
end

function ScreenStart()
  screen.SetScreenManagerValue(0, 0)
end

function OnEvent(name, value1, value2)
  if name == "LoadingComplete" then loaded = true end
end

function OnFrame(step)
  if not loaded or board ~= nil then return end
  frames_since_loaded = frames_since_loaded + 1
  if frames_since_loaded < 30 then return end
  system.PlayerCheckB(0)
  board = element.CreateElement({
    type = 7, x = 0, y = 120, z = 0, width = 0, height = 24, anchor = 0,
    colour = "255 255 255 255",
    player = 0, mode = 0, view = 49, rows = 10, lineSpacing = 48, firstRow = 0, textStyle = 0,
    columns = {
      {type = 6, offset = 200, anchor = 0},
      {type = 8, offset = 250, anchor = 0},
      {type = 7, offset = 440, anchor = 2},
    },
  })
end
