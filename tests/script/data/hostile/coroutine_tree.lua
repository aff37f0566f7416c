-- A tree of coroutines: each thread starts a child, and another whenever the one
-- before ends or is stopped (its resume gives false). Each thread keeps its own
-- instruction count, and the stop must still end the whole tree.
local function grow()
  while true do
    coroutine.resume(coroutine.create(grow))
    pcall(coroutine.wrap(function() for _ = 1, 5000 do end end))
  end
end
grow()
