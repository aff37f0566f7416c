-- The Lua library's own integer arithmetic: counts, repeats and positions at an
-- int's ends and beyond, where the library wraps or overflows. Each call of
-- `refused` raises an error (a guard before the library or the library's own
-- check), each of `answered` gives the result it names; none may crash the game.
-- Whatever went otherwise is listed in library_overflows_wrong, empty at the end.
local big = 2 ^ 31

local refused = {
  -- unpack counts j - i + 1 in an int: 2^32 values pushed past the stack.
  {"unpack whole int", function() return unpack({}, -big, big - 1) end},
  {"unpack 2^31 values", function() return unpack({}, -big + 1, 0) end},
  {"unpack to int max", function() return unpack({}, 1, big - 1) end},
  {"unpack 8001 values", function() return unpack({}, 1, 8001) end},
  {"unpack bound past int", function() return unpack({1, 2}, 1, 2 ^ 32 + 2) end},
  {"unpack bound below int", function() return unpack({}, -2 ^ 32) end},
  {"unpack nan", function() return unpack({}, 0 / 0) end},
  -- Positions the library would wrap.
  {"concat bounds past int", function() return table.concat({"kelm"}, "", 2 ^ 32 + 1, 2 ^ 32 + 1) end},
  {"concat whole int", function() return table.concat({}, "", -big, big - 1) end},
  {"insert far below", function() return table.insert({}, -big + 2, "ziz") end},
  {"insert past int", function() return table.insert({}, big, "ziz") end},
  {"insert huge", function() return table.insert({}, 2 ^ 40, "ziz") end},
  -- math.random takes n - m + 1 in an int.
  {"random whole int", function() return math.random(-big, big - 1) end},
  {"random 2^31 wide", function() return math.random(0, big - 1) end},
  {"random bound past int", function() return math.random(2 ^ 32 + 5) end},
  {"random empty", function() return math.random(0) end},
  {"tonumber base wrapped", function() return tonumber("ff", 2 ^ 32 + 16) end},
  -- Repeats and counts past what a script may hold.
  {"rep 2^31", function() return string.rep("kelm", big) end},
  {"rep wrapped to one", function() return string.rep("k", 2 ^ 32 + 1) end},
  {"byte past the stack", function() return string.byte(string.rep("k", 9000), 1, -1) end},
  {"select below int", function() return select(-big, 1, 2) end},
  {"char wrapped out of a byte", function() return string.char(2 ^ 32 + 256) end},
  -- Widths, levels.
  {"format width 3 digits", function() return string.format("%100d", 1) end},
  {"format repeated flags", function() return string.format("%------d", 1) end},
  {"setfenv level wrapped", function() return setfenv(big, {}) end},
  {"getfenv level negative", function() return getfenv(-1) end},
}

local function count(...) return select("#", ...) end

local answered = {
  {"sub whole int", function() return string.sub("kelm", -big, big - 1) == "kelm" end},
  {"sub past doubles' integers", function() return string.sub("kelm", 2 ^ 53, -2 ^ 53) == "" end},
  {"byte whole int", function() return count(string.byte("kelm", -big, big - 1)) == 4 end},
  {"select past the values", function() return count(select(big - 1, 1, 2)) == 0 end},
  {"find from below", function() return string.find("kelm", "m", -big) == 4 end},
  {"find from past", function() return string.find("kelm", "k", 2 ^ 40) == nil end},
  {"rep below int", function() return string.rep("ziz", -big) == "" end},
  {"remove at int max", function() return table.remove({1, 2}, big - 1) == nil end},
  {"concat empty range", function() return table.concat({"a", "b"}, ",", big - 1, big - 2) == "" end},
  {"unpack at int max", function() return count(unpack({}, big - 1, big - 1)) == 1 end},
  {"unpack at int min", function() return count(unpack({}, -big, -big + 99)) == 100 end},
  {"random to int max", function() return math.random(big - 1) >= 1 end},
  {"random one wide", function() return math.random(-big, -big) == -big end},
  {"random int wide", function() local r = math.random(1, big - 1) return r >= 1 and r < big end},
  {"format widest", function() return #string.format("%99.99f", -1e308) == 410 end},
  {"format beyond long", function() return type(string.format("%d", 2 ^ 63)) == "string" end},
  {"date out of range", function() return os.date("*t", 2 ^ 62) == nil end},
}

library_overflows_wrong = {}
for _, case in ipairs(refused) do
  local ok = pcall(case[2])
  if ok then table.insert(library_overflows_wrong, case[1] .. " was not refused") end
end
for _, case in ipairs(answered) do
  local ok, right = pcall(case[2])
  if not ok or not right then table.insert(library_overflows_wrong, case[1] .. ": " .. tostring(right)) end
end
echo(#library_overflows_wrong == 0 and "library overflows refused" or table.concat(library_overflows_wrong, "; "))
