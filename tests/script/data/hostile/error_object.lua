-- An error whose value is a table with a looping __tostring: the game reads an
-- error as text without running the script's code.
error(setmetatable({}, { __tostring = function() while true do end end }))
