-- Every body of both fighters given sides of the script's argument (100, the most
-- the world takes, when none): each body is drawn by the game's own passes, frame
-- after frame.
local side = tonumber(ARG1) or 100
for player = 0, 1 do
  for body = 0, 20 do
    set_body_sides(player, body, side, side, side)
  end
end
