-- A model of 9000 triangles, each wider than the view, written into the script's
-- own folder (72 KiB, far inside what a guest's model may be) and loaded by the
-- console's obj on every body part of both fighters, unfitted and drawn in the
-- ghosts too: the game's hair-and-models pass draws the 42 of them frame after
-- frame, not a drawing function of the script. With the argument "pcall" each
-- console line runs through pcall, as a script that guards its calls does.
local f = io.open("data/script/window_tris.obj", "w")
f:write("v -40 -40 -1\nv 40 -40 -1\nv 0 40 30\n", string.rep("f 1 2 3\n", 9000))
f:close()
for player = 0, 1 do
  for body = 0, 20 do
    local line = "obj load data/script/window_tris.obj " .. player .. " " .. body .. " 26 255 0 0 0 1"
    if ARG1 == "pcall" then
      pcall(run_cmd, line)
    else
      run_cmd(line)
    end
  end
end
