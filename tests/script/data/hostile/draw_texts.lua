-- Texts the size of the window: in draw3d a line of the big font drawn in the
-- world, where a glyph of the window's pixels is a glyph of the world's units, and
-- 3D texts of a huge size whose glyphs all stand at one point; in draw2d a line of
-- 40 glyphs of the big font, 20 000 times a call. Stopped at the frame's pixels
-- (draw3d) or at its draw calls (draw2d: each glyph is one).
local line = string.rep("W", 40)
set_event_hook("draw3d", function()
  set_color(0.1, 0.6, 0.6, 1)
  for i = 1, 200 do
    draw_text(line, 0, 0, FONTS.BIG)
    draw_text_3d(line, 0, 0, 1, 0, 0, 0, 100000, FONTS.BIG)
  end
end)
set_event_hook("draw2d", function()
  set_color(0.6, 0.1, 0.6, 1)
  for i = 1, 20000 do
    draw_text(line, 0, 0, FONTS.BIG)
  end
end)
