-- The title screen: two plain quads of the interface's magenta and cyan
-- textures in the upper-left and lower-right quarters of the 640 x 480
-- interface space, away from the middle where the city shows. The second
-- slides down into place within half a second (a step of every phase on a
-- clamp track).
title_entered = (title_entered or 0) + 1

function ScreenInit()
  element.CreateElement({
    type = 0, x = 40, y = 40, z = 0, width = 160, height = 100, anchor = 0,
    colour = "255 255 255 255",
    uv = {tex = 1, u = 0, v = 0, uWidth = 1, vHeight = 1},
  })
  element.CreateElement({
    type = 0, x = 440, y = 340, z = 0, width = 160, height = 100, anchor = 0,
    colour = "255 255 255 255",
    uv = {tex = 2, u = 0, v = 0, uWidth = 1, vHeight = 1},
    tracks = {{mode = 2, limit = 0.5, start = 0, reset = true}},
    steps = {{type = 0, when = 3, start = 0, duration = 0.5, track = 0,
              fromX = 440, fromY = 240, fromZ = 0, toX = 440, toY = 340, toZ = 0}},
  })
end

function ScreenStart()
  -- No entering or leaving time: the title shows from its first frame.
  screen.SetScreenManagerValue(0, 0)
end

function OnEvent(name, value1, value2)
end
