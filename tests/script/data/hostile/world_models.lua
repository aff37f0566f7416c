-- A model of 128 squares 15 cm across, one over another in the part's x-y plane
-- (2.88 m^2 of the 4 a body part's model may fill; a fighter's 16 take five), into
-- the script's own folder, loaded by the console's obj on every body part of both
-- fighters, unfitted, drawn in the ghosts too: the game's hair-and-models pass draws
-- them frame after frame, not a drawing function of the script, each square over
-- the window of an eye a hand above its part. "pcall": each console line through
-- pcall; "small": a model of a body part's size (a ball of 576 triangles, 20 cm).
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
  f:write("v -0.075 -0.075 0\nv 0.075 -0.075 0\nv 0.075 0.075 0\nv -0.075 0.075 0\n", string.rep("f 1 2 3 4\n", 128))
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
