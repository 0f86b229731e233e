-- The menu screen: an opaque black background over the whole 640 x 480
-- interface space and one list of 12 entries, the strings file's
-- MENU_ENTRY_1 to MENU_ENTRY_12 by their pool index, 8 rows of 40 units
-- from y = 60. Each row's bar is 36 units high and 440 wide from x = 100,
-- the rows' own colour opaque blue, the selected row's opaque yellow, the
-- texts white. The background and the bars sample interface texture 3,
-- which is plain white. The list answers the up and down events; nothing
-- else is on the screen.
menu_entered = (menu_entered or 0) + 1

-- Colours are alpha, red, green, blue.
local kBlack = "255 0 0 0"
local kBlue = "255 0 0 255"
local kYellow = "255 255 255 0"
local kWhite = "255 255 255 255"

local kPlain = {tex = 3, u = 0, v = 0, uWidth = 1, vHeight = 1}

local kRows, kRowHeight, kTop = 8, 40, 60
local kBarHeight, kBarLeft, kBarWidth = 36, 100, 440

function ScreenInit()
  element.CreateElement({
    type = 0, x = 0, y = 0, z = 0, width = 640, height = 480, anchor = 0,
    colour = kBlack,
    uv = kPlain,
  })

  local entries = {}
  for i = 1, 12 do
    entries[i] = {text = Strings["MENU_ENTRY_" .. i], number = i}
  end
  -- Anchored at its left edge, the bar is the element's width: two caps of
  -- half its height and the middle between them. The text sub-table's own
  -- key holds the style number.
  element.CreateElement({
    type = 2, x = kBarLeft, y = kTop, z = 0, width = kBarWidth, height = kRows * kRowHeight, anchor = 0,
    colour = kBlue,
    selColour = kYellow, selDisabled = kYellow, disabled = kBlue,
    rowHeight = kRowHeight, barHeight = kBarHeight,
    text = {
      text = 0, y = 6, colour = kWhite, size = 24,
      selectedStyle = {}, normalStyle = {}, selDisabled = {}, disabled = {},
    },
    left = kPlain, middle = kPlain, right = kPlain,
    entries = entries,
  })
end

function ScreenStart()
  -- No entering or leaving time: the menu shows from its first frame.
  screen.SetScreenManagerValue(0, 0)
end

function OnEvent(name, value1, value2)
end
