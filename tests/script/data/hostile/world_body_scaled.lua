-- The chest of fighter 0 scaled by the argument (2 when none): a model the player
-- fitted to it grows with it, and the script is charged what the larger model adds
-- to the frame over the model at the chest's own sides.
local k = tonumber(ARG1) or 2
set_body_sides(0, 2, 0.5 * k, 0.15 * k, 0.2 * k)
