-- Every function of the game module, with wrong and with right arguments.
-- The start-up runs before the game object is made: no catalogue, no
-- sounds, no music stream and no online tasks yet, and the one job record
-- is the loading's next. So the calls that need those (the music and play
-- commands, the sounds, the current song, a content rescan) are made only
-- with wrong arguments; starting play and launching another program are
-- left to the menu flow and the launch run.
local g = game
local function none(...) return select("#", ...) == 0 end
local function number(v) return type(v) == "number" end
local function boolean(v) return type(v) == "boolean" end

-- Modes: a description that is no table does nothing; kinds 2, 3 and 12
-- start nothing (and the empty catalogue prepares no music).
assert(none(g.StartGameMode("track")) and none(g.StartGameMode()))
assert(none(g.StartGameMode({track = "no such track", kind = 2, level = 1, player1 = 0})))
assert(none(g.StartGameMode({kind = 3})) and none(g.StartGameMode({kind = 12, player1 = 257})))

-- The music and play commands ask for a boolean or for nothing at all.
assert(none(g.MusicCue(nil)) and none(g.MusicCue(1)) and none(g.MusicCue("true")))
assert(none(g.PlayMenuSound("1")) and none(g.PlayMenuSound()))
assert(none(g.PlayProfileSound(1)) and none(g.PlaySound(1)))
assert(none(g.LayeredLoopsStart("0")) and none(g.LayeredLoopsStop(1)) and none(g.LayeredLoopsSelect({})))

-- Play records: players 0 and 1 only.
for _, player in ipairs({2, -1, 4294967296}) do
  assert(none(g.GetPlayRecordTable(player)) and none(g.ResetPlayRecordSettings(player)))
  assert(none(g.ClearPlayRecord(player)) and none(g.SetPlayRecordTable({}, player)))
end
assert(none(g.GetPlayRecordTable("0")) and none(g.SetPlayRecordTable(0)) and none(g.SetPlayRecordTable("t", 0)))
assert(none(g.ResetPlayRecordSettings(1)))
local settings = g.GetPlayRecordTable(1)
assert(type(settings) == "table" and settings.style == 1 and settings.option == 0, "player 1's settings after a reset")
assert(number(settings.sfx) and settings.music == settings.sfx, "both volumes at the default")
assert(none(g.SetPlayRecordTable(settings, 1)) and none(g.ClearPlayRecord(1)))

-- The current song and the views: the current song's need the music
-- stream, which loading makes, and no track is known yet.
assert(none(g.GetCurrentSongWord(1)) and none(g.GetLeaderboardView(1)))
assert(g.GetSongLeaderboardView("no such track", 0, 0) == 0)
assert(g.GetSongLeaderboardView("no such track", 0, 0, true) == 0)
assert(none(g.GetSongLeaderboardView(0, 0, 0)) and none(g.GetSongLeaderboardView("track", "0", 0)))

-- The system panels answer nothing; they are not in this edition.
assert(none(g.ShowMarketplace(0)) and none(g.ShowMarketplace("0")))
assert(none(g.ShowAchievements(0)) and none(g.ShowAchievements({})))
assert(none(g.ShowGamerCard(-1, 0, 0)) and none(g.ShowGamerCard("id", 0, 0)) and none(g.ShowGamerCard(0, 0)))

-- An element's number: none for an id no element has.
local id = element.CreateElement({type = 1, x = 0})
assert(number(g.GetElementNumber(id)), "a made element's number")
assert(none(g.GetElementNumber(1000000)) and none(g.GetElementNumber("id")))

-- Player slots and set-up flags.
for _, slot in ipairs({0, 1, 65537}) do
  local flags = g.GetPlayerFlags(slot)
  assert(type(flags) == "table", "slot " .. slot .. "'s flags")
  for _, v in pairs(flags) do assert(boolean(v)) end
end
assert(none(g.GetPlayerFlags(2)) and none(g.GetPlayerFlags("0")))
assert(type(g.GetPlayerTable()) == "table" and none(g.GetPlayerTable(1)))
assert(boolean(g.GetOptionFlagA()) and none(g.GetOptionFlagA(1)))
assert(boolean(g.GetOptionFlagB()) and none(g.GetOptionFlagB(1)))
assert(none(g.GameObjectCall()) and none(g.GameObjectCall(0)))

-- The leading flag of the current record, written and read back.
local flag_c = g.GetOptionFlagC()
assert(boolean(flag_c) and none(g.GetOptionFlagC(1)))
assert(none(g.SetOptionFlag(not flag_c)) and g.GetOptionFlagC() == not flag_c)
assert(none(g.SetOptionFlag(1)) and g.GetOptionFlagC() == not flag_c, "a number sets no flag")
assert(none(g.SetOptionFlag(flag_c)) and g.GetOptionFlagC() == flag_c)

-- The content job: the poll of an idle record queues the completion event.
assert(none(g.StartContentScan(1)) and none(g.PollWorkerThread(1)))
assert(none(g.PollWorkerThread()))

-- Songs: the catalogue is read during loading, so none yet.
assert(g.GetSongCounts() == 0 and none(g.GetSongCounts(1)))
local list, count = g.GetSongList(0, 120)
assert(type(list) == "table" and next(list) == nil and count == 0)
assert(none(g.GetSongList("0", 120)) and none(g.GetSongList(0)))
assert(none(g.GetSongInfo(0, 0, 0)) and none(g.GetSongInfo("0", 0, 0)) and none(g.GetSongInfo(0, 0)))

-- The end-of-song steps, with no song played.
assert(none(g.ClearPlayFader()) and none(g.AwardAchievements()) and none(g.UpdateSongUnlocks()))
