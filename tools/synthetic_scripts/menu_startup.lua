-- A start-up script that shows the menu screen first and runs no probe (so
-- no overlay is pending): the synthetic copy's start-up script entry for
-- the menu's runs (make_game_copy --startup-script with this file).
function OnStartup(number)
  screen.SetScreenNow("screens/menu.lua")
end
