-- A script that throws every kind of index and number at the game's functions:
-- each call runs in pcall and only its outcome is kept. `calls` counts the calls,
-- `raised` those that raised; `outside` collects what the file and link functions
-- gave back for names outside the game folder.
calls, raised = 0, 0

local function try(f, ...)
  calls = calls + 1
  local ok = pcall(f, ...)
  if not ok then raised = raised + 1 end
end

local nan, inf = 0 / 0, 1 / 0
local values = { -1, 0, 1, 2, 3, 4, 20, 31, 32, 127, 128, 255, 256, 2 ^ 31 - 1, 2 ^ 31,
  -2 ^ 31, 1e300, -1e300, nan, inf, -inf, "x", {}, true }
local long = string.rep("k", 70000)

-- Rows that take an index first.
local indexed = {
  get_obj_pos, get_obj_sides, get_obj_rot, get_obj_linear_vel, get_obj_angular_vel,
  get_obj_flag, get_obj_vis, get_obj_bounce, get_obj_mass, get_blood_pos, get_blood_vel,
  get_blood_radius, get_blood_age, get_chat_type, get_bout_info, get_spectator_info,
  get_bet_info, run_frames, open_menu, run_tutorial, set_ghost, set_gameover_timelimit,
  set_replay_speed, set_camera_mode, reset_camera, start_kelmshop_camera, set_fov,
  set_camera_angle, set_volume,
}
for _, f in ipairs(indexed) do
  for _, v in ipairs(values) do try(f, v) end
  try(f)
end

-- Rows that change an object: every index with every number in every place.
local setters = { set_obj_pos, set_obj_rot, set_obj_sides, set_obj_force, set_obj_color,
  set_obj_flag, set_obj_vis, set_obj_bounce, set_obj_mass }
for _, f in ipairs(setters) do
  for _, i in ipairs({ -1, 0, 3, 4, 127, 128, 2 ^ 31 - 1, nan }) do
    for _, v in ipairs(values) do
      try(f, i, v, v, v, v)
      try(f, i, 1, v, 1, 1)
    end
  end
end

-- The camera with numbers it must not keep.
for _, v in ipairs(values) do
  try(set_camera_pos, v, v, v)
  try(set_camera_lookat, 0, v, 0)
  try(set_camera_range, v, v, v)
end

-- Texts: long, with line breaks, and names outside the game folder.
outside = {}
outside.files_parent = get_files("..", "")
outside.files_absolute = get_files("/etc", "")
outside.files_nested = get_files("data/../..", "")
outside.shot_parent = screenshot("../x")
outside.shot_absolute = screenshot("/tmp/kelmorad_hostile_shot", 1)
try(open_url, "file:///etc/passwd")
try(open_url, "javascript:alert(1)")
try(open_url, long)
try(echo, long)
try(kmdata, long)
try(get_option, long)
try(set_option, long, 1)
try(set_option, "width", nan)
try(export_mod, "../../escaped.kmm")
try(export_mod, long)
try(screenshot, long)
try(get_files, long, long)
try(run_cmd, long)
try(run_cmd, "echo one\nQUIT")
try(run_cmd, "exportworld ../escaped_world.kmm")
try(run_cmd, "echo two > ../escaped_echo.txt")

-- Queries that take nothing, called with everything.
for _, f in ipairs({ get_world_state, get_game_rules, get_camera_info, get_active_bloods,
    get_bouts, get_spectators, get_downloads, get_master, get_errno, get_shift_key_state,
    get_volume, enable_sound, disable_sound, chat_input_is_active, get_total_chat_lines }) do
  try(f)
  try(f, nan, long, {})
end
