-- Every joint of both fighters given the radius of the script's argument (5 when
-- none): each joint's sphere is drawn by the game's own passes, frame after frame.
local radius = tonumber(ARG1) or 5
for player = 0, 1 do
  for joint = 0, 19 do
    set_joint_radius(player, joint, radius)
  end
end
