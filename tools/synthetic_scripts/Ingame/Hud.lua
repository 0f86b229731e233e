-- The in-song screen: nothing is drawn over the scene, so that the bursts
-- show. When the song has ended the results follow.
hud_entered = (hud_entered or 0) + 1

local leaving = false

-- Every screen function is defined here: the previous screen's would stay
-- in force otherwise.
function ScreenInit()
end

function ScreenStart()
  screen.SetScreenManagerValue(0, 0)
end

function OnFrame(dt)
end

function OnEvent(name, value1, value2)
  if leaving or name ~= "SongEnd" then return end
  leaving = true
  screen.ChangeScreen("Ingame\\LevelComplete.lua")
end
