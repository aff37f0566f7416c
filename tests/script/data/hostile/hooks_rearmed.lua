-- Two hooks that would hold every frame: draw2d asks the game for work without
-- end (its time is the game's, so its own figure never ends it), and draw3d, a
-- cheap one, puts it back every frame. The frame's budget ends the first, and its
-- slot stays empty: every later frame takes draw3d's time alone.
local function ask()
  while true do
    get_world_state()
  end
end
set_event_hook("draw2d", ask)
set_event_hook("draw3d", function()
  set_event_hook("draw2d", ask)
end)
