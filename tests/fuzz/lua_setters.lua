-- The setter driver: its frame hook reads SETTER_BYTES (set by whoever loaded it)
-- and turns each frame's bytes into calls of the world and fighter setters, every
-- value within what the setter takes (a refused call is caught and the frame goes
-- on). Used by the fuzz harness fuzz_lua_setters, by the long-run test of the
-- scripts' setters and by the seeded runs of tools/physics_runs; SETTER_AT is the
-- next byte to read (1 from the start).
-- Also set by whoever loaded it:
--   SETTER_SEED (1 .. 2^31 - 2): the bytes come from a seeded generator instead,
--     without end (Park and Miller's: every product stays exact in a double);
--   SETTER_PLAN: what a frame calls: "mixed" (nil too) a count, then that many
--     calls of any setter; "joint_pos" one set_joint_pos of each fighter, a joint
--     and coordinates; "anchor" one anchor of each fighter, a joint's, moved
--     SETTER_DISTANCE from its sphere in a direction of the bytes.

SETTER_AT = 1

local function byte()
  if SETTER_SEED then
    SETTER_SEED = SETTER_SEED * 16807 % 2147483647
    return SETTER_SEED % 256
  end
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

local function random_joint_pos(player)
  set_joint_pos(player, byte() % 20, coordinate(), coordinate(), coordinate())
end

local setters = {
  function() set_obj_pos(byte() % 4, coordinate(), coordinate(), coordinate()) end,
  function() set_obj_rot(byte() % 4, angle(), angle(), angle()) end,
  function() set_obj_sides(byte() % 4, spread(1e-3, 100), spread(1e-3, 100), spread(1e-3, 100)) end,
  function() set_obj_force(byte() % 4, force(), force(), force()) end,
  function() set_obj_mass(byte() % 4, spread(1e-3, 1e6)) end,
  function() set_obj_bounce(byte() % 4, unit() * 100) end,
  function() random_joint_pos(byte() % 2) end,
  function() set_joint_radius(byte() % 2, byte() % 20, spread(1e-3, 10)) end,
  function() set_body_pos(byte() % 2, byte() % 21, coordinate(), coordinate(), coordinate()) end,
  function() set_body_sides(byte() % 2, byte() % 21, spread(1e-3, 100), spread(1e-3, 100), spread(1e-3, 100)) end,
  function() set_body_force(byte() % 2, byte() % 21, force(), force(), force()) end,
  function() set_body_torque(byte() % 2, byte() % 21, force(), force(), force()) end,
  function() set_joint_state(byte() % 2, byte() % 20, 1 + byte() % 4) end,
  function() set_grip_info(byte() % 2, 11 + byte() % 2, byte() % 2) end,
  function() set_body_rotation(byte() % 2, byte() % 21, angle(), angle(), angle()) end,
  function() set_rpg(byte() % 2, byte() % 201, byte() % 201, byte() % 201, byte() % 201, byte() % 201, byte() % 201) end,
}

-- A joint's anchor moved SETTER_DISTANCE from where its sphere stands.
local function move_anchor(player)
  local joint = byte() % 20
  local x, y, z = get_joint_pos(player, joint)
  local dx, dy, dz = unit() - 0.5, unit() - 0.5, unit() - 0.5
  local length = math.sqrt(dx * dx + dy * dy + dz * dz)
  if length < 1e-3 then
    dx, dy, dz, length = 1, 0, 0, 1
  end
  local d = (SETTER_DISTANCE or 0) / length
  set_joint_pos(player, joint, x + dx * d, y + dy * d, z + dz * d)
end

local plans = {
  -- A count, then that many calls, each a choice and its values.
  mixed = function()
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
  end,
  joint_pos = function()
    for player = 0, 1 do
      pcall(random_joint_pos, player)
    end
  end,
  anchor = function()
    for player = 0, 1 do
      pcall(move_anchor, player)
    end
  end,
}

set_event_hook("enter_frame", function()
  plans[SETTER_PLAN or "mixed"]()
end)
