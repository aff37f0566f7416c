-- Hair tubes of 3 m on all 16 strands of both fighters, and the finer hair the
-- shader renderer draws as meshes in its mirror image, its shadows and its lit
-- pass ("hairquality", which scripts may set): the game's hair pass draws them
-- frame after frame, not a drawing function of the script. With the argument
-- "pcall" each setter runs through pcall, as a script that guards its calls does;
-- with "small", the tubes are of 1 cm, as a fighter's own hair is.
local guarded, radius = ARG1 == "pcall", ARG1 == "small" and 10 or 174
if guarded then pcall(set_option, "hairquality", 1) else set_option("hairquality", 1) end
for player = 0, 1 do
  for strand = 0, 15 do
    -- Enabled, flexible, its root around the head, 10 segments, 12 sides, a radius
    -- of (0.01 x radius) squared at both ends (174: 3 m), segments of 4 cm.
    local s = {player, strand, 1, 0, strand * 22, strand * 11, 0, 10, 12, radius, radius, 20, 20, 20, 0, 0, 0, 0}
    if guarded then
      pcall(set_hair_settings, unpack(s))
    else
      set_hair_settings(unpack(s))
    end
  end
end
