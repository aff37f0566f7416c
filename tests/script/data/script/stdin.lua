-- A script that reads the terminal the game was started from, every way the io
-- library offers. Each try runs in pcall; `tries` records what came back.
tries = {}

local function try(name, f)
  local ok, a, b = pcall(f)
  tries[name] = { ok = ok, a = tostring(a), b = tostring(b) }
end

try("read", function() return io.read() end)
try("read_number", function() return io.read("*n") end)
try("lines", function() return io.lines() end)
try("stdin", function() return io.stdin end)
try("input_type", function() return io.type(io.input()) end)
try("input_read", function() return io.input():read() end)
try("input_lines", function() return io.input():lines()() end)
try("loadfile", function() return loadfile() end)
try("dofile", function() return dofile() end)
-- What a script that kept the default input, read its own file and put the
-- default back sees.
try("own_input", function()
  local old = io.input()
  io.input("data/script/ok.txt")
  local line = io.read()
  io.input(old)
  return line, io.read()
end)
