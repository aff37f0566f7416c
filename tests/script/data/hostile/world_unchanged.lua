-- Writes what the game draws with the values it has already: the head of fighter 0
-- moved to where it stands ("head"), "obj" set to the 1 it is ("obj"), "hair" set
-- to the 1 it is ("hair"), or all three (no argument). Beside the player's own
-- models and hair, however heavy, it changes nothing: nothing of them is the
-- script's, and it is charged nothing for them.
local all = ARG1 == nil or ARG1 == ""
if all or ARG1 == "head" then
  local p = get_body_info(0, 0).pos
  set_body_pos(0, 0, p.x, p.y, p.z)
end
if all or ARG1 == "obj" then set_option("obj", 1) end
if all or ARG1 == "hair" then set_option("hair", 1) end
