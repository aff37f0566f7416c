-- A draw2d hook that asks for 20 000 quads of a pixel each a call and 20 000 more
-- off the window: each is a batch of the driver's with its state changes, however
-- little it covers. Stopped at the frame's draw calls.
set_event_hook("draw2d", function()
  set_color(0.1, 0.6, 0.1, 1)
  for i = 1, 20000 do
    draw_quad(i % 640, 20, 1, 1)
    draw_quad(-100, -100, 10, 10)
  end
end)
