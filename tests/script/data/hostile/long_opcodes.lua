-- Single instructions that each take long: comparing two long strings that differ
-- only at their end, and a long number read from a string in arithmetic. Ten
-- thousand of them pass between two looks of the count hook.
local kelm = string.rep("k", 8 * 2 ^ 20)
local ziz = kelm:sub(1, -2) .. "z"
local number = string.rep("9", 2 ^ 20)
while true do
  local _ = kelm < ziz
  local _ = number + 0
end
