-- startup.lua runs when the game starts and again before every other script, after
-- every hook slot has been emptied. It gives the scripts two helpers over
-- set_event_hook, which holds one function per event:
--
--   add_hook(event, set, fn)  adds fn to the event's chain under the name `set`;
--                             the chain's functions run in the order they were added
--   remove_hooks(set)         takes every function of `set` off every chain
--                             (the console's "removehooks <set>" calls it), then
--                             runs the set's "unload" functions it took off: a set
--                             that tidies up when its script is unloaded tidies up
--                             however it is removed
--
-- A chained event with a result (key_down, console, command, ...) counts as taken
-- when any of its functions returns a non-zero number.

hook_chains = {}

local function run_chain(event, ...)
  local chain = hook_chains[event]
  if chain == nil then
    return 0
  end
  -- The round runs over a copy: a function may add or remove hooks while it runs.
  local round = {}
  for i, link in ipairs(chain) do
    round[i] = link
  end
  local taken = 0
  for _, link in ipairs(round) do
    local result = link.fn(...)
    if tonumber(result) ~= nil and tonumber(result) ~= 0 then
      taken = 1
    end
  end
  return taken
end

function add_hook(event, set, fn)
  if type(event) ~= "string" or type(fn) ~= "function" then
    return
  end
  local chain = hook_chains[event]
  if chain == nil then
    chain = {}
    hook_chains[event] = chain
  end
  table.insert(chain, { set = set, fn = fn })
  -- Set again each time: a script may have put its own function in the slot.
  set_event_hook(event, function(...)
    return run_chain(event, ...)
  end)
end

function remove_hooks(set)
  local unloads = {}
  for event, chain in pairs(hook_chains) do
    for i = #chain, 1, -1 do
      if chain[i].set == set then
        if event == "unload" then
          table.insert(unloads, 1, chain[i].fn)
        end
        table.remove(chain, i)
      end
    end
    if #chain == 0 then
      hook_chains[event] = nil
      set_event_hook(event, nil)
    end
  end
  -- Run once the set is off every chain: an unload function that removes its own
  -- set again finds nothing left to run.
  for _, fn in ipairs(unloads) do
    fn()
  end
end
