-- Flat rings whose inner radius is past the outer, 300 a call from the draw3d
-- hook, each the ring between 0.3 and 10000 around the dojo's middle: most of the
-- view. The ring is drawn between its radii in either order, and counted so.
-- Stopped at the frame's pixels in the first frame it draws in.
set_event_hook("draw3d", function()
  swapped_ring_calls = (swapped_ring_calls or 0) + 1
  set_color(0.2, 0.6, 0.2, 0.5)
  for i = 1, 300 do
    draw_disk_3d(0, 0, 0.3, 10000, 0.001, 4, 1, 0, 360, 0)
  end
end)
