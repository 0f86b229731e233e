-- The start-up script: its start function runs the probes, each as a file
-- of its own, so that a failing probe is reported with its name and line;
-- then the title screen is asked for.
function OnStartup(number)
  assert(number == 0)
  assert(Const.HAlign.Left == 0 and Const.Button.Start == 65 and Const.Sound.Back == 250)
  ui.RunFile("probe_element.lua")
  ui.RunFile("probe_screen.lua")
  ui.RunFile("probe_ui.lua")
  ui.RunFile("probe_game.lua")
  ui.RunFile("probe_system.lua")
  ui.RunFile("probe_online.lua")
  -- The title screen follows once the probes' screen and overlay have left.
  screen.ChangeScreen("screens/title.lua")
end
