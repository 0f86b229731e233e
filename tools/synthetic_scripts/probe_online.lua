-- Every function of the online module, with wrong and with right
-- arguments. The online tasks are made during loading, after the
-- start-up: with no session yet, the steps answer as without one.
local o = online
local function none(...) return select("#", ...) == 0 end

assert(none(o.ResetOnlineTasks()))
assert(o.IsSessionBusy() == false)
assert(o.SessionRequest() == false, "no session to arm")
assert(o.EndSessionWriteScores() == true, "nothing to submit")
assert(o.SessionQueueOps() == true)
assert(o.SessionStart() == false, "no session to start")
assert(none(o.ReadScores("0", 0)) and none(o.ReadScores(0)) and none(o.ReadScores(0, {})))
assert(none(o.ReadScores(0, 0)))
assert(o.IsScoreReadBusy() == false, "no score read to run")
