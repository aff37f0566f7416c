-- Hooks that load another script, which loads this one back, then run away: a
-- chain of loads a script asks for lifts no bar and keeps the row of stops, so the
-- pair is unloaded as one script loading itself is (self_reload.lua).
local function again()
  run_cmd("ls hostile/reload_chain_b.lua")
  while true do
  end
end
set_event_hook("camera", again)
set_event_hook("draw3d", again)
set_event_hook("draw2d", again)
