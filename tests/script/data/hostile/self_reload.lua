-- Hooks that load their own script again, then run away: the load sets every hook
-- again before the budget stops the one running. A load a script asks for lifts no
-- bar, so each hook is stopped once; stopped three times in a row (camera, draw3d,
-- draw2d), the script is unloaded.
local function again()
  run_cmd("ls hostile/self_reload.lua")
  while true do
  end
end
set_event_hook("camera", again)
set_event_hook("draw3d", again)
set_event_hook("draw2d", again)
