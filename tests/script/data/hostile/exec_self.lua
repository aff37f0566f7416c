-- A console file of ten lines, each executing the file itself, run once: each
-- nested run is refused, so the ten lines run once (16 deep, they were 10^16).
local f = io.open("data/script/n.kms", "w")
for i = 1, 10 do
  f:write("exec data/script/n.kms\n")
end
f:close()
run_cmd("exec data/script/n.kms")
