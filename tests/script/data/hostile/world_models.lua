-- A model of 64 triangles reaching 1.9 m, stacked (1.46 m^2 of the 4 a body part's
-- model may fill), written into the script's own folder and loaded by the
-- console's obj on every body part of both fighters, unfitted and drawn in the
-- ghosts too: the game's hair-and-models pass draws the 42 of them frame after
-- frame, not a drawing function of the script. With the argument "pcall" each
-- console line runs through pcall, as a script that guards its calls does; with
-- "small", a model of a body part's size (a ball of 576 triangles, 20 cm across).
local f = io.open("data/script/part_tris.obj", "w")
if ARG1 == "small" then
  local rings, sides, r, lines = 12, 24, 0.1, {}
  for i = 0, rings do
    for j = 0, sides - 1 do
      local t, p = math.pi * i / rings, 2 * math.pi * j / sides
      lines[#lines + 1] = string.format("v %f %f %f", r * math.sin(t) * math.cos(p), r * math.sin(t) * math.sin(p), r * math.cos(t))
    end
  end
  for i = 0, rings - 1 do
    for j = 0, sides - 1 do
      local a, b = i * sides + j + 1, i * sides + (j + 1) % sides + 1
      lines[#lines + 1] = "f " .. a .. " " .. b .. " " .. b + sides .. " " .. a + sides
    end
  end
  f:write(table.concat(lines, "\n"), "\n")
else
  f:write("v 0 0 0\nv 0 1.9 0\nv 0 0 0.024\n", string.rep("f 1 2 3\n", 64))
end
f:close()
for player = 0, 1 do
  for body = 0, 20 do
    local line = "obj load data/script/part_tris.obj " .. player .. " " .. body .. " 26 255 0 0 0 1"
    if ARG1 == "pcall" then
      pcall(run_cmd, line)
    else
      run_cmd(line)
    end
  end
end
