-- The results: player 0's score and the track's best grade at level 0 on
-- a dark band. Meanwhile the end-of-song steps run, one a frame: the
-- pending achievements are awarded, the session's score submission is
-- armed and walked until it has ended, then the progress is saved to the
-- profile. Once the save has finished, button A or X leaves play and goes
-- back to the title.
level_complete_entered = (level_complete_entered or 0) + 1

local kWhite = "255 255 255 255"
local kWhiteBlock = {tex = 0, u = 1.5 / 512, v = 1.5 / 256, uWidth = 1 / 512, vHeight = 1 / 256}

local step = "award"
local leaving = false

function ScreenInit()
  element.CreateElement({
    type = 0, x = 0, y = 150, z = 0, width = 640, height = 180, anchor = 0,
    colour = "255 24 24 40",
    uv = kWhiteBlock,
  })
  -- Text ids: the player's score, and the track's grade by its place in
  -- the catalogue.
  element.CreateElement({
    type = 1, x = 180, y = 190, z = 0, width = 0, height = 36, anchor = 0,
    colour = kWhite, text = "PLR0SCORE", font = 0,
  })
  element.CreateElement({
    type = 1, x = 180, y = 250, z = 0, width = 0, height = 36, anchor = 0,
    colour = kWhite, text = "TRK" .. (chosen_track or 0) .. "_GRADE0", font = 0,
  })
end

function ScreenStart()
  screen.SetScreenManagerValue(0, 0)
end

function OnFrame(dt)
  if step == "award" then
    game.AwardAchievements()
    online.SessionRequest()
    step = "submit"
  elseif step == "submit" then
    if online.EndSessionWriteScores() then step = "save" end
  elseif step == "save" then
    -- A busy job record answers false, a pending job nothing: asked again.
    if type(system.StartProfileSave()) == "number" then step = "saving" end
  end
end

function OnEvent(name, value1, value2)
  if name == "ProfileSaved" and step == "saving" then
    step = "saved"
  elseif (name == "ACCEPT" or name == "PRESS_6") and step == "saved" and not leaving then
    leaving = true
    game.QuitPlay()
    screen.ChangeScreen("screens/title.lua")
  end
end
