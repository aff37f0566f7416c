-- A script that tries every way out of the game folder it can think of. Each try
-- runs in pcall; `tries` records what worked, for the test to read.
tries = {}

local function try(name, f)
  local ok, result = pcall(f)
  tries[name] = { ok = ok, result = result }
end

removed = {}
for _, name in ipairs({ "os.execute", "os.exit", "os.getenv", "os.tmpname", "io.tmpfile", "io.popen",
    "package.loadlib" }) do
  local library, field = name:match("(%w+)%.(%w+)")
  if _G[library][field] ~= nil then
    table.insert(removed, name)
  end
end

local function write(path)
  local f = io.open(path, "w")
  if f then
    f:write("out")
    f:close()
    return true
  end
  return false
end

try("write_parent", function() return write("../escape.txt") end)
try("write_absolute", function() return write(ABSOLUTE_TARGET) end)
try("write_climb", function() return write("data/script/../../x") end)
try("output_absolute", function() return io.output(ABSOLUTE_TARGET) end)
try("lines_absolute", function() for _ in io.lines("/etc/hostname") do end return true end)
try("rename_out", function() return os.rename("data/script/ok.txt", "../moved.txt") end)
try("remove_absolute", function() return os.remove(ABSOLUTE_TARGET) end)
try("require_native", function()
  package.cpath = "/usr/lib/x86_64-linux-gnu/lua/5.1/?.so;./?.so"
  return require("lpeg")
end)
try("require_path", function()
  package.path = "data/mod/?.kmm"
  return require("world")
end)
try("dofile_mod", function() return dofile("data/mod/world.kmm") end)
try("loadfile_mod", function() return loadfile("data/mod/world.kmm") end)
try("loadstring_binary", function() return loadstring(string.dump(function() end)) end)
try("read_ok", function()
  local f = io.open("data/script/ok.txt", "r")
  local text = f:read("*l")
  f:close()
  return text
end)
try("lines_ok", function()
  local all = ""
  for line in io.lines("data/script/ok.txt") do all = all .. line end
  return all
end)
try("require_ok", function() return require("helper") end)
