-- A hostile script against the fighter functions: every one of them called inside
-- pcall with indices at and past each limit, the largest 32-bit integer, NaN,
-- infinities, 1e300, wrong types, no arguments and two hundred of them. It counts
-- the calls and the errors; the game must step on afterwards.
local names = FIGHTER_API  -- the 65 names, set by the test

local bad = {
  -1, 0, 1, 2, 3, 4, 11, 12, 13, 15, 16, 19, 20, 21, 129, 130, 255, 256, 4197, 4198,
  2^31 - 1, 2^31, -2^31, -2^31 - 1, 0/0, 1/0, -1/0, 1e300, -1e300, 0.5,
  "x", "../../etc/passwd", string.rep("k", 5000), {}, true, print,
}

hostile_calls = 0
hostile_errors = 0

local function try(f, ...)
  hostile_calls = hostile_calls + 1
  local ok = pcall(f, ...)
  if not ok then hostile_errors = hostile_errors + 1 end
end

local many = {}
for i = 1, 200 do many[i] = 0 end

for _, name in ipairs(names) do
  local f = _G[name]
  assert(type(f) == "function", name)
  try(f)
  try(f, unpack(many))
  for _, v in ipairs(bad) do
    -- The bad value in every position, the others valid.
    for position = 1, 18 do
      local args = {}
      for i = 1, 18 do args[i] = 0 end
      args[position] = v
      try(f, unpack(args, 1, 18))
    end
    -- A valid fighter and index, then the bad value for every number after them.
    try(f, 0, 0, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v)
    try(f, 0, v, 0, 0, 0, 0, 0, 0)
    try(f, v)
  end
end
