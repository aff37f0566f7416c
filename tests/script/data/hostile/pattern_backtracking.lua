-- A pattern that backtracks without end inside one call, caught and tried again:
-- only the load's budget ends it.
local s = string.rep('a', 20000)
while true do pcall(string.find, s, 'a*a*a*a*a*b') end
