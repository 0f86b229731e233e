-- Every function of the interface module, with right and with wrong
-- arguments. The game copy stores this one precompiled.
local u = ui
local function none(...) return select("#", ...) == 0 end

assert(none(u.RunFile(7)))
assert(none(u.RunFile("screens/extra.lua")) and extra_ran == 1)
assert(type(u.GetUiQuadFlag()) == "boolean")
assert(type(u.GetTextRecord(0)) == "string" and type(u.GetTextRecord(4294967297)) == "string")
assert(u.GetTextRecord(128) == nil and u.GetTextRecord(-1) == nil and none(u.GetTextRecord("1")))
assert(none(u.ClearUiSprites()) and none(u.ClearUiSprites(1)))
