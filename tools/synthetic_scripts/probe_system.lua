-- Every function of the system module, with wrong and with right arguments.
-- No profile job is started: the start-up runs before loading, whose job
-- takes the game's one job record next (a player other than 0 or 1 is
-- refused before any job starts).
local s = system
local function none(...) return select("#", ...) == 0 end
local function boolean(v) return type(v) == "boolean" end

-- The device selector completes at once; its event follows on an
-- interface frame.
assert(none(s.ShowDeviceSelector("0")) and none(s.ShowDeviceSelector(0)))
assert(none(s.ShowSignin(nil)) and none(s.ShowSignin(1)) and none(s.ShowSignin()))

-- Profile jobs: nothing pending, so players other than 0 and 1 are
-- refused with false.
assert(s.GetProfileFlagA() == false and s.GetProfileFlagB() == false)
assert(none(s.GetProfileFlagA(1)) and none(s.GetProfileFlagB(1)))
assert(none(s.StartProfileLoad("0")) and none(s.StartProfileSave({})))
assert(s.StartProfileLoad(2) == false and s.StartProfileSave(2) == false)
assert(s.GetProfileFlagA() == false and s.GetProfileFlagB() == false, "a refused job sets no flag")

-- The profile's players and words.
assert(type(s.ProfileCommand(1)) == "number" and type(s.ProfileCommand(7)) == "number")
assert(none(s.ProfileCommand("1")))
assert(none(s.SetProfileValue(0, 0)) and none(s.SetProfileValue("0", 0)) and none(s.SetProfileValue(0)))
assert(none(s.SetProfileWord(0)) and s.GetProfileWord() == 0)
assert(none(s.SetProfileWord(5)) and s.GetProfileWord() == 0, "player 5 does not become current")
assert(none(s.SetProfileWord("1")) and none(s.GetProfileWord(1)))

-- The interface driver's flags (the start-up sets them afterwards).
assert(none(s.SetOnlineFlagA(true)) and none(s.SetOnlineFlagA(1)))
assert(none(s.SetOnlineFlagB(true)) and none(s.SetOnlineFlagB("true")))
assert(boolean(s.GetNotifyFlag()))
assert(none(s.AbortFriendsList()))

-- Sign-in records: users 0 to 3; another user is false, another type
-- nothing.
for _, f in ipairs({s.IsPlayerSignedIn, s.IsPlayerOnline, s.PlayerCheckA, s.PlayerCheckB, s.PlayerCheckC,
                    s.StartFriendsList}) do
  assert(f(4) == false and f(260) == false and none(f("0")) and none(f()))
end
assert(s.UpdateOnlineRecord(4, true) == false and none(s.UpdateOnlineRecord("0", true)))

-- A capture is no change; a cleared record is neither signed in nor
-- online, and has no friends list. (The notification listener starts
-- during loading: until then a capture takes the default record and no
-- guest is made.)
assert(none(s.PlayerCheckB(0)) and s.PlayerCheckA(0) == false, "just captured")
assert(boolean(s.IsPlayerSignedIn(0)) and boolean(s.IsPlayerOnline(0)))
assert(none(s.UpdateOnlineRecord(0, true)) and none(s.PlayerCheckC(0)))
assert(s.IsPlayerSignedIn(0) == false and s.IsPlayerOnline(0) == false, "a cleared record")
assert(s.StartFriendsList(0) == false)
assert(none(s.UpdateOnlineRecord(0)) and s.PlayerCheckA(0) == false, "recaptured")
