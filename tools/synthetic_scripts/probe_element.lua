-- Every function of the element module, with right and with wrong
-- arguments. The first element made is a text element with id 0; a table
-- without a type, or a type outside the registered ones, makes nothing and
-- gives the fallback number.
local e = element
local function none(...) return select("#", ...) == 0 end
local function number(v) return type(v) == "number" end

local id = e.CreateElement({type = 1, x = 0})
assert(id == 0, "the first element's id")
assert(e.CreateElement({}) == -1)
assert(e.CreateElement({type = 13}) == -1)
assert(none(e.CreateElement("table")))
assert(none(e.SetElementText(id, "TITLE")) and none(e.SetElementText(id, 3)) and none(e.SetElementText(id, {})))
assert(none(e.SetElementVector3(id, 1, 2, 3)) and none(e.SetElementVector3(id, 1)))
assert(none(e.SetElementVector2(id, 1, 2)) and none(e.SetElementVector2("id", 1, 2)))
assert(number(e.DrawPooledText(1, 0, 10, 100)) and none(e.DrawPooledText(1, 0, 10)))
assert(number(e.DrawTextById("MENU_TITLE", 0, 10)) and number(e.DrawTextById(3, 0, 10)))
assert(none(e.DrawTextById({}, 0, 10)))
assert(number(e.DrawString(42, 0, 10)) and number(e.DrawString("text", 0, 10)) and none(e.DrawString({}, 0, 10)))
assert(none(e.ReadElementParams(id, 0, {})) and none(e.ReadElementParams(id, 0, "x")))
assert(none(e.GetElementState(id)) and none(e.GetElementState("id")))
assert(none(e.SetElementState(id, 1)) and none(e.SetElementState(id, "1")))
assert(none(e.SetElementStateFlag(id, 1, true)) and none(e.SetElementStateFlag(id, 1, 1)))
assert(e.GetElementFlag(id) == false and none(e.GetElementFlag()))
assert(none(e.SetElementFlag(id, true)) and none(e.SetElementFlag(id, 1)))
assert(none(e.SetElementVisible(id, false)) and none(e.SetElementVisible(id, 1)))
assert(none(e.ReadElementStyle(id, {})) and none(e.ReadElementStyle(id, 1)))
assert(none(e.ElementCallA(id, 0)) and none(e.ElementCallA(id, "0")))
assert(none(e.ElementCallB(id, 1)) and none(e.ElementCallB(id)))
assert(none(e.ElementCallC(id, 0)) and none(e.ElementCallC(id, 9)))
assert(e.ElementTest(id, 0) == false and none(e.ElementTest(id, {})))
assert(none(e.SetElementColour(id, "255 255 255 255")) and none(e.SetElementColour(id, 5)))
