-- A picture of 1024 x 1024 (the most a script's texture holds), written by the
-- script, drawn over the whole window 20 000 times a call. Stopped at the frame's
-- pixels.
local side = 1024
local f = io.open("data/script/hostile_picture.tga", "wb")
f:write(string.char(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, side % 256, side / 256, side % 256, side / 256, 32, 8))
f:write(string.rep(string.char(40, 80, 160, 255), side * side))
f:close()
local picture = load_texture("hostile_picture.tga")
local width, height = get_window_size()
set_event_hook("draw2d", function()
  set_color(1, 1, 1, 1)
  for i = 1, 20000 do
    draw_quad(0, 0, width, height, picture)
  end
end)
