-- The camera up close on the first fighter's chest, from in front of it and a
-- little above: the frame shapes_by_chest.lua is measured against.
local eye_z
set_event_hook("camera", function()
  local c = get_body_info(0, 2).pos
  -- The game places the eye on its orbit every frame, over the height the last
  -- placement gave: the orbit stands there too, facing the chest from -y, 1.1 away.
  local raised = eye_z and get_camera_info().pos.z - eye_z or 0
  set_camera_lookat(c.x, c.y, c.z)
  set_camera_angle(270)
  local d = get_camera_info().other.hyp
  if math.abs(d - 1.1) > 0.01 then set_camera_range(1.1, 1.1, math.abs(d - 1.1) * 0.99) end
  eye_z = c.z + 0.25 - raised
  set_camera_pos(c.x, c.y - 1.1, eye_z)
  return 1
end)
