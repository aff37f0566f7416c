-- Models a script wrote for the console's obj to load, on one part and on all 42:
-- one of 2 MiB (a parse of seconds, each of 42 times) and one small polygon of 4000
-- corners (ear clipping's square). Each is refused before it is parsed.
local f = io.open("data/script/big.obj", "w")
f:write("v 0.5 0.25 0.125\nv 0.25 0.5 0.125\nv 0.125 0.25 0.5\n", string.rep("f 1 2 3\n", 2 ^ 18))
f:close()
f = io.open("data/script/round.obj", "w")
local corners = {}
for i = 1, 4000 do
  corners[i] = 1 + i % 3
end
f:write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf ", table.concat(corners, " "), "\n")
f:close()
run_cmd("obj loadfull data/script/big.obj")
run_cmd("obj loadfull data/script/round.obj")
run_cmd("obj load data/script/round.obj")
run_cmd("obj load data/script/big.obj")
