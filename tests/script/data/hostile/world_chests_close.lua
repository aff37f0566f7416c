-- A helper a player loads, which draws each fighter's chest a tenth larger from its
-- fifth drawn frame: a model the player fitted to a chest grows with it, and the
-- helper is charged what that adds. Watched up close, by the camera of
-- chest_camera.lua, 1.1 m before the first fighter's chest.
dofile("data/script/hostile/chest_camera.lua")
local frames = 0
set_event_hook("draw3d", function()
  frames = frames + 1
  if frames == 5 then
    for p = 0, 1 do set_body_sides(p, 2, 0.55, 0.165, 0.22) end
  end
end)
