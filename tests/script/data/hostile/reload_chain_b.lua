-- The other half of reload_chain_a.lua: its hooks load that script back, then run
-- away.
local function again()
  run_cmd("ls hostile/reload_chain_a.lua")
  while true do
  end
end
set_event_hook("camera", again)
set_event_hook("draw3d", again)
set_event_hook("draw2d", again)
