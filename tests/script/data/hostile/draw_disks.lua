-- Discs of the most slices and rings a disc is drawn with (130 000 vertices each),
-- small ones: the vertices cost, not the pixels. Stopped at the frame's vertices.
set_event_hook("draw2d", function()
  set_color(0.1, 0.1, 0.6, 1)
  for i = 1, 20000 do
    draw_disk(100, 100, 0, 8, 100000, 100000, 0, 360, 0)
  end
end)
