-- A draw2d hook that draws one line 255 pixels wide, then 1900 lines across the
-- window of width -1 a call. GL refuses a width of 0 or less and would keep the
-- 255 it last took, each line filling some 330 000 pixels; the game draws a width
-- it refuses a pixel wide, counts it so, and the frames go on at their pace.
set_event_hook("draw2d", function()
  refused_line_calls = (refused_line_calls or 0) + 1
  set_color(0.2, 0.2, 0.6, 0.3)
  draw_line(0, 360, 1280, 360, 255)
  for i = 1, 1900 do
    draw_line(0, i % 720, 1280, (i * 7) % 720, -1)
  end
end)
