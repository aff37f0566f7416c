-- A draw3d hook that asks for 20 000 small spheres a call, high over the ring: each
-- little to fill, but a mesh the renderer sends through all its passes (with the
-- shader renderer a shadow volume each, swept down to the ground). Stopped at the
-- frame's vertices.
set_event_hook("draw3d", function()
  set_color(0.6, 0.3, 0.1, 1)
  for i = 1, 20000 do
    draw_sphere((i % 40) / 10 - 2, -1 + (i % 7) / 10, 2 + (i % 60) / 10, 0.05)
  end
end)
