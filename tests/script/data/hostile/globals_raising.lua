-- The globals the game itself writes and reads are removed, then every read or
-- write of a missing global raises: the game's own /ls (ARG1), /removehooks
-- (remove_hooks) and a server's announce (announce_callback) must not end the game.
rawset(_G, "ARG1", nil)
rawset(_G, "remove_hooks", nil)
rawset(_G, "announce_callback", nil)
setmetatable(_G, {
  __index = function(_, name) error("no global " .. tostring(name)) end,
  __newindex = function(_, name) error("no new global " .. tostring(name)) end,
})
