-- Every joint of both fighters at a radius of 5: forty reflective spheres that
-- fill the view and lie within one another's reach, each the others' traced object
-- and each a mirror the whole scene is reflected in.
for player = 0, 1 do
  for joint = 0, 19 do
    set_joint_radius(player, joint, 5)
  end
end
