-- A draw3d hook that asks for 20 000 shapes a call that fill the view: each drawn
-- in every pass of the renderer over the whole window (the shader renderer queues
-- them and draws them once the hook has returned). Stopped at the frame's pixels.
set_event_hook("draw3d", function()
  local camera = get_camera_info()
  local eye, target = camera.pos, camera.lookat
  -- Halfway between the eye and what it looks at: it fills the view.
  local x, y, z = (eye.x + target.x) / 2, (eye.y + target.y) / 2, (eye.z + target.z) / 2
  set_color(0.6, 0.6, 0.1, 1)
  for i = 1, 20000 do
    if i % 3 == 0 then
      draw_sphere(x, y, z, 2)
    elseif i % 3 == 1 then
      draw_box(x, y, z, 3, 3, 3)
    else
      draw_capsule(x, y, z, 3, 1.5)
    end
  end
end)
