-- A hook that runs sixteen console files, each executing the next ten times: 10^15
-- lines, none of them a file inside itself. The game's work is looked at between
-- the lines: the frame's budget stops the hook inside the files, and it stays out.
for n = 0, 15 do
  local f = io.open("data/script/chain" .. n .. ".kms", "w")
  for i = 1, 10 do
    f:write(n < 15 and ("exec data/script/chain" .. (n + 1) .. ".kms\n") or "# kelm\n")
  end
  f:close()
end
set_event_hook("draw2d", function()
  run_cmd("exec data/script/chain0.kms")
  chain_returned = true
end)
