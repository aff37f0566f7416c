-- Boxes high above the view, 20 000 a call: none of them shows, but under the
-- shader renderer each casts its shadow volume along the sun down to the floor,
-- across the whole view, in every shadow pass and its mirror image. Stopped at the
-- frame's pixels.
set_event_hook("draw3d", function()
  local camera = get_camera_info()
  local target = camera.lookat
  set_color(0.6, 0.6, 0.6, 1)
  for i = 1, 20000 do
    draw_box(target.x, target.y + 60, 40, 30, 30, 4)
  end
end)
