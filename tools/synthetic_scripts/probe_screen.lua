-- Every function of the screen module, with right and with wrong arguments.
local s = screen
local function none(...) return select("#", ...) == 0 end

assert(none(s.SetScreenManagerValue(0.25, 0.5)) and none(s.SetScreenManagerValue(0.25)))
assert(none(s.SetUiRootValue(0.25, 0.5)) and none(s.SetUiRootValue("a", 0.5)))
assert(none(s.SetScreenNow(5)))
assert(none(s.SetScreenNow("screens/title.lua")))
assert(title_entered == 1, "the screen's script ran")
assert(s.GetScreenName() == "screens/title.lua")
assert(none(s.ChangeScreen(5)) and none(s.ChangeScreen("screens/title.lua")))
assert(s.GetScreenName() == "screens/title.lua", "a change waits for the leave phase")
assert(none(s.LoadScreenScript({})))
assert(none(s.LoadScreenScript("screens/overlay.lua")))
assert(overlay_ran == 1, "the overlay's script ran")
assert(none(s.SetPendingScreen("screens/title.lua")) and none(s.SetPendingScreen()) and none(s.SetPendingScreen(5)))
