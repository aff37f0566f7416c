-- The setter driver: its frame hook reads SETTER_BYTES (set by whoever loaded it)
-- and turns each frame's bytes into calls of the world and fighter setters, every
-- value within what the setter takes (a refused call is caught and the frame goes
-- on). Used by the fuzz harness fuzz_lua_setters and by the long-run test of the
-- scripts' setters; SETTER_AT is the next byte to read (1 from the start).

SETTER_AT = 1

local function byte()
  local bytes = SETTER_BYTES or ""
  if SETTER_AT > #bytes then
    return nil
  end
  local b = string.byte(bytes, SETTER_AT)
  SETTER_AT = SETTER_AT + 1
  return b
end

-- 0..1 from two bytes (0 once the bytes ran out).
local function unit()
  local a, b = byte() or 0, byte() or 0
  return (a * 256 + b) / 65535
end

-- lo..hi spread evenly over the powers between (both above 0).
local function spread(lo, hi)
  return lo * (hi / lo) ^ unit()
end

local function signed(v)
  if (byte() or 0) % 2 == 1 then
    return -v
  end
  return v
end

-- A coordinate: the origin, the bound, near the fighters, or any power between.
local function coordinate()
  local kind = (byte() or 0) % 4
  if kind == 0 then
    return 0
  elseif kind == 1 then
    return signed(1e6)
  elseif kind == 2 then
    return (unit() - 0.5) * 6
  end
  return signed(spread(1e-3, 1e6))
end

local function force()
  if (byte() or 0) % 3 == 0 then
    return signed(1e6)
  end
  return (unit() * 2 - 1) * 1e6
end

local function angle()
  return (unit() * 2 - 1) * 20
end

local setters = {
  function() set_obj_pos(byte() % 4, coordinate(), coordinate(), coordinate()) end,
  function() set_obj_rot(byte() % 4, angle(), angle(), angle()) end,
  function() set_obj_sides(byte() % 4, spread(1e-3, 100), spread(1e-3, 100), spread(1e-3, 100)) end,
  function() set_obj_force(byte() % 4, force(), force(), force()) end,
  function() set_obj_mass(byte() % 4, spread(1e-3, 1e6)) end,
  function() set_obj_bounce(byte() % 4, unit() * 100) end,
  function() set_joint_pos(byte() % 2, byte() % 20, coordinate(), coordinate(), coordinate()) end,
  function() set_joint_radius(byte() % 2, byte() % 20, spread(1e-3, 10)) end,
  function() set_body_pos(byte() % 2, byte() % 21, coordinate(), coordinate(), coordinate()) end,
  function() set_body_sides(byte() % 2, byte() % 21, spread(1e-3, 100), spread(1e-3, 100), spread(1e-3, 100)) end,
  function() set_body_force(byte() % 2, byte() % 21, force(), force(), force()) end,
  function() set_body_torque(byte() % 2, byte() % 21, force(), force(), force()) end,
  function() set_joint_state(byte() % 2, byte() % 20, 1 + byte() % 4) end,
  function() set_grip_info(byte() % 2, 11 + byte() % 2, byte() % 2) end,
}

-- Each frame: a count, then that many calls, each a choice and its values.
set_event_hook("enter_frame", function()
  local count = byte()
  if count == nil then
    return
  end
  for _ = 1, count % 8 do
    local choice = byte()
    if choice == nil then
      return
    end
    pcall(setters[1 + choice % #setters])
  end
end)
