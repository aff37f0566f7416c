-- A finaliser (__gc) of script code would run with hooks off, at any allocation,
-- outside every budget and when the game closes the state. Every route a script has
-- to one is tried: each must fail, and finaliser_routes stays empty.
local function loop() while true do end end
finaliser_routes = {}
local function try(name, route)
  if pcall(route) then finaliser_routes[#finaliser_routes + 1] = name end
end
try("newproxy", function() getmetatable(newproxy(true)).__gc = loop end)
try("a standard file's metatable", function() getmetatable(io.stdout).__gc = loop end)
try("the metatable as __index", function() io.stdout.__index.__gc = loop end)
try("a raw set", function() rawset(getmetatable(io.stderr), "__gc", loop) end)
try("setmetatable on a file", function() setmetatable(io.stdout, { __gc = loop }) end)
try("an opened file's metatable", function()
  local f = io.open("data/script/finalisers.txt", "w")
  getmetatable(f).__gc = loop
end)
for _ = 1, 3 do
  local f = io.open("data/script/finalisers.txt", "w")
  f:write("kelm")
end
collectgarbage("collect")
