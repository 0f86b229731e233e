-- The get-ready screen, entered once the mode start has put the game into
-- play (the song waits at its count-in): nothing is drawn over the scene,
-- and after a short wait the song starts and the in-song screen follows.
getready_entered = (getready_entered or 0) + 1

local kWaitSeconds = 1.0
local waited = 0
local started = false

-- Every screen function is defined here: the previous screen's would stay
-- in force otherwise.
function ScreenInit()
end

function ScreenStart()
  screen.SetScreenManagerValue(0, 0)
end

function OnFrame(dt)
  if started then return end
  waited = waited + dt
  if waited < kWaitSeconds then return end
  started = true
  game.PlayStateCommand()
  screen.ChangeScreen("Ingame\\Hud.lua")
end

function OnEvent(name, value1, value2)
end
