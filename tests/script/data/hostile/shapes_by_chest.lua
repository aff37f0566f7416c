-- The camera of chest_camera.lua, and 240 shapes a centimetre wide in front of the
-- first fighter's chest, well within the chest's reach: boxes, or spheres with the
-- argument "spheres". With ray tracing on, every one of them is an object the
-- chest's mirror (and its neighbours') would trace and a record of the scene each
-- mirror reflects, while the script's own drawing is tiny.
dofile("data/script/hostile/chest_camera.lua")
local spheres = ARG1 == "spheres"
set_event_hook("draw3d", function()
  local c = get_body_info(0, 2).pos
  set_color(0.9, 0.2, 0.1, 1)
  for i = 0, 239 do
    local x = c.x - 0.22 + 0.04 * (i % 12)
    local y = c.y - 0.14 - 0.03 * (math.floor(i / 12) % 4)
    local z = c.z - 0.08 + 0.04 * math.floor(i / 48)
    if spheres then
      draw_sphere(x, y, z, 0.005)
    else
      draw_box(x, y, z, 0.01, 0.01, 0.01)
    end
  end
end)
