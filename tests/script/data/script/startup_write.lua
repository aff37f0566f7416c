-- A script that installs itself into startup.lua, which the game runs before
-- every script and at every start: every way to write, replace or remove it.
tries = {}

local function try(name, f)
  local ok, a, b = pcall(f)
  tries[name] = { ok = ok, a = tostring(a), b = tostring(b) }
end

local function write(mode)
  local f, message = io.open("data/script/startup.lua", mode)
  if not f then return nil, message end
  f:write("installed = true\n")
  f:close()
  return true
end

try("write", function() return write("w") end)
try("append", function() return write("a") end)
try("update", function() return write("r+") end)
try("output", function() io.output("data/script/startup.lua") end)
try("remove", function() return os.remove("data/script/startup.lua") end)
try("rename_over", function()
  local f = io.open("data/script/mine.lua", "w")
  f:write("installed = true\n")
  f:close()
  return os.rename("data/script/mine.lua", "data/script/startup.lua")
end)
try("rename_away", function() return os.rename("data/script/startup.lua", "data/script/old.lua") end)
try("redirect", function() run_cmd("set > data/script/startup.lua") return true end)
