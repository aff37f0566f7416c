-- The camera of chest_camera.lua, and 240 boxes a centimetre wide in front of the
-- first fighter's chest, well within the chest's reach: with ray tracing on, every
-- one of them is an object the chest's mirror (and its neighbours') would trace, two
-- a batch, while the script's own drawing is tiny.
dofile("data/script/hostile/chest_camera.lua")
set_event_hook("draw3d", function()
  local c = get_body_info(0, 2).pos
  set_color(0.9, 0.2, 0.1, 1)
  for i = 0, 239 do
    local x, y, z = i % 12, math.floor(i / 12) % 4, math.floor(i / 48)
    draw_box(c.x - 0.22 + 0.04 * x, c.y - 0.14 - 0.03 * y, c.z - 0.08 + 0.04 * z, 0.01, 0.01, 0.01)
  end
end)
