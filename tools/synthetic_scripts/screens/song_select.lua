-- The song select: the catalogue's tracks in one list over an opaque black
-- background (the menu screen's look). On entry player 0 is bound to
-- console user 0, made current and the user's sign-in captured; then the
-- first pack's scores are read (the read marks the pack's scores as known,
-- which the best score and the score write need), and the session is
-- created and started. Once that is done, button A or X starts the chosen
-- track at level 0 in single-player mode 0, played on controller 0, and
-- the play screens follow.
song_select_entered = (song_select_entered or 0) + 1

local kBlack = "255 0 0 0"
local kBlue = "255 0 0 255"
local kYellow = "255 255 255 0"
local kWhite = "255 255 255 255"
local kPlain = {tex = 3, u = 0, v = 0, uWidth = 1, vHeight = 1}
local kRows, kRowHeight, kTop = 8, 40, 60

-- The tracks' titles go into the text records from here, one per track.
local kFirstRecord = 64
local kMoveSound = 1
-- The sign-in is taken again each frame until it reads online, for at most
-- this many frames (a user who never signs in plays without a session).
local kCaptureFrames = 120

local names = {}
local selected = 1
local step = "capture"
local frames = 0

function ScreenInit()
  element.CreateElement({
    type = 0, x = 0, y = 0, z = 0, width = 640, height = 480, anchor = 0,
    colour = kBlack,
    uv = kPlain,
  })
  local entries = {}
  local record = kFirstRecord
  for pack = 0, game.GetSongCounts() - 1 do
    local _, count = game.GetSongList(pack, record)
    for i = 0, count - 1 do
      names[#names + 1] = ui.GetTextRecord(record + i)
      entries[#entries + 1] = {text = "STR" .. (record + i), number = #names}
    end
    record = record + count
  end
  element.CreateElement({
    type = 2, x = 100, y = kTop, z = 0, width = 440, height = kRows * kRowHeight, anchor = 0,
    colour = kBlue,
    selColour = kYellow, selDisabled = kYellow, disabled = kBlue,
    rowHeight = kRowHeight, barHeight = 36,
    text = {
      text = 0, y = 6, colour = kWhite, size = 24,
      selectedStyle = {}, normalStyle = {}, selDisabled = {}, disabled = {},
    },
    left = kPlain, middle = kPlain, right = kPlain,
    entries = entries,
  })
  system.SetProfileValue(0, 0)
  system.SetProfileWord(0)
end

function ScreenStart()
  screen.SetScreenManagerValue(0, 0)
end

-- The steps before play, one a frame.
function OnFrame(dt)
  if step == "capture" then
    system.PlayerCheckB(0)
    frames = frames + 1
    if system.IsPlayerOnline(0) or frames >= kCaptureFrames then
      online.ReadScores(0, 0)
      step = "read"
    end
  elseif step == "read" then
    if not online.IsScoreReadBusy() then
      step = online.SessionStart() and "session" or "ready"
    end
  elseif step == "session" then
    if online.SessionQueueOps() then step = "ready" end
  end
end

function OnEvent(name, value1, value2)
  if name == "UP_STEP" and selected > 1 then
    selected = selected - 1
  elseif name == "DOWN_STEP" and selected < #names then
    selected = selected + 1
  elseif (name == "ACCEPT" or name == "PRESS_6") and step == "ready" and names[selected] then
    step = "started"
    -- The results name the track by its place in the catalogue.
    chosen_track = selected - 1
    game.PlayMenuSound(kMoveSound)
    game.StartGameMode({track = names[selected], kind = 0, level = 0, player1 = 0})
    screen.ChangeScreen("Ingame\\GetReady.lua")
  end
end
