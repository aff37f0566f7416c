-- A hostile script against the fighter functions: every one of them called inside
-- pcall with indices at and past each limit, the largest 32-bit integer, NaN,
-- infinities, 1e300, wrong types, no arguments and two hundred of them. It counts
-- the calls and the errors; the game must step on afterwards.
local names = {
  "get_score", "get_player_info", "get_joint_info", "get_body_info", "get_joint_pos",
  "get_joint_pos2", "get_joint_radius", "get_grip_lock", "get_grip_info",
  "get_joint_dismember", "get_joint_fracture", "get_body_linear_vel", "get_body_angular_vel",
  "get_body_on_frame_info", "get_joint_on_frame_info", "get_turn_frame", "get_rpg_info",
  "set_score", "set_dq", "set_player_relax", "select_player", "disable_player_select",
  "set_body_pos", "set_body_sides", "set_body_rotation", "set_joint_state", "set_joint_radius",
  "set_joint_pos", "set_grip_info", "dismember_joint", "fracture_joint", "set_body_force",
  "set_body_torque", "set_rpg", "load_player",
  "get_customs", "get_head_info", "get_color_info", "set_blood_color", "set_kelmshop",
  "uninit_kelmshop", "set_joint_color", "get_joint_color", "set_joint_relax_color",
  "set_joint_force_color", "set_selected_joint_force_color", "set_selected_joint_relax_color",
  "set_body_color", "set_torso_color", "set_ghost_color", "set_ground_impact_color",
  "set_gradient_color", "set_gradient_primary_color", "set_gradient_secondary_color",
  "indicate_joint", "set_decal", "set_timex_color", "set_trail_color",
  "set_separate_trail_color", "set_separate_trail_color_2", "set_hair_color",
  "set_hair_settings", "reset_hair", "add_trail_particle", "set_body_texture",
}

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
