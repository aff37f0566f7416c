-- Every object of the player's mod scaled to sides 100, the most the world takes,
-- where the mod placed it, at the script's load: each then fills the view in every
-- pass of the renderer, drawn by the game's own passes frame after frame, not by a
-- drawing function of the script.
for i = 0, 127 do
  if pcall(get_obj_sides, i) then
    set_obj_sides(i, 100, 100, 100)
  end
end
