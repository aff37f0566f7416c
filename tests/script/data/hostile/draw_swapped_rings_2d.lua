-- The same swapped rings from the draw2d hook, 300 a call, in the window's plane
-- (between 3000 and 0.3 pixels around its middle: all of it), and as many 2D discs
-- of swapped radii, which draw nothing. Stopped at the frame's pixels in the first
-- frame it draws in.
set_event_hook("draw2d", function()
  swapped_ring_calls_2d = (swapped_ring_calls_2d or 0) + 1
  set_color(0.6, 0.2, 0.2, 0.5)
  for i = 1, 300 do
    draw_disk(640, 360, 3000, 0.3, 64, 1, 0, 360, 0)
    draw_disk_3d(640, 360, 0, 3000, 0.3, 4, 1, 0, 360, 0)
  end
end)
