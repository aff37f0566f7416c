-- As globals_raising.lua, but every read or write of a missing global loops: what
-- runs into it is stopped by the budget, and the game's own reads and writes never
-- run it.
rawset(_G, "ARG1", nil)
rawset(_G, "remove_hooks", nil)
rawset(_G, "announce_callback", nil)
setmetatable(_G, {
  __index = function() while true do end end,
  __newindex = function() while true do end end,
})
