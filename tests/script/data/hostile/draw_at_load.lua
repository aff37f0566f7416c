-- Drawing outside the drawing hooks, at load: a frame's drawing all the same.
-- Window-sized quads (between frames the projection is the one the frame left,
-- which may show them or not) and discs of 130 000 vertices each: the load is
-- stopped at the frame's vertices, at the second disc.
local width, height = get_window_size()
set_color(0.2, 0.2, 0.2, 0.05)
for i = 1, 20000 do
  draw_quad(0, 0, width, height)
  draw_disk(100, 100, 0, 8, 1000, 1000, 0, 360, 0)
end
