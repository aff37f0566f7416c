-- A draw2d hook that asks for 1900 lines across the window a call, each the 255
-- pixels wide of the driver's widest line, some 330 000 pixels each. Counted at the
-- width the driver is told: stopped at the frame's pixels in the first frame it
-- draws in.
set_event_hook("draw2d", function()
  wide_line_calls = (wide_line_calls or 0) + 1
  set_color(0.6, 0.2, 0.6, 0.3)
  for i = 1, 1900 do
    draw_line(0, i % 720, 1280, (i * 7) % 720, 255)
  end
end)
