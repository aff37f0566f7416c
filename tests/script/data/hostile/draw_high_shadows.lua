-- Boxes high up along the default world's sun from what the camera looks at,
-- 20 000 a call: under the shader renderer each casts its shadow volume along the
-- sun down onto that point, across the view, in every shadow pass and its mirror
-- image, wherever the box itself stands (above the view or behind the eye).
-- Stopped at the frame's pixels (the fixed-function renderer casts no shadow for
-- them: stopped at the vertices). It turns the world's sharp shadows on and sets
-- the sun first, as any script may through the console.
run_cmd("worldshader 6 1")
run_cmd("worldshader 9 0 0.97 0.25")
set_event_hook("draw3d", function()
  local target = get_camera_info().lookat
  -- That sun, (0, 0.968, 0.252) once made a unit long: 3.85 units along y for each unit up.
  local up = 25
  set_color(0.6, 0.6, 0.6, 1)
  for i = 1, 20000 do
    draw_box(target.x, target.y + 3.85 * up, up, 2, 2, 2)
  end
end)
