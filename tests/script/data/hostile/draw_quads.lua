-- A draw2d hook that asks for 20 000 window-sized quads a call: little time of its
-- own, and the driver fills the pixels after the hook has returned, where no clock
-- of the hook's sees it. Its drawing is counted before it is drawn: stopped at the
-- frame's pixels, and it stays out.
local width, height = get_window_size()
set_event_hook("draw2d", function()
  set_color(0.6, 0.1, 0.1, 0.05)
  for i = 1, 20000 do
    draw_quad(0, 0, width, height)
  end
end)
