-- Every limb trail of both fighters filled, in each frame, with quads that span the
-- view: each 100 wide across what the camera looks at, drawn by the game's trails
-- pass in every frame of its life. The fighters wear the trails of the player named
-- by the script's argument (a customisation with TRAILCOL), and a trail keeps and
-- draws its quads while the game's frames run: it runs a long turn.
if ARG1 and ARG1 ~= "" then
  load_player(0, ARG1)
  load_player(1, ARG1)
end
run_frames(1000)
local flip = 1
set_event_hook("draw3d", function()
  local camera = get_camera_info()
  local t, side = camera.lookat, camera.perp
  for player = 0, 1 do
    for limb = 0, 3 do
      for k = 1, 256 do
        flip = -flip
        local x, y = t.x + 50 * flip * side.x, t.y + 50 * flip * side.y
        add_trail_particle(player, limb, x, y, t.z + 50, x, y, t.z - 50)
      end
    end
  end
end)
