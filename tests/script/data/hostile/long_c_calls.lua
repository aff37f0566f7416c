-- Library calls that worked long inside C, where no count hook comes, over and over:
-- each is bounded before it starts, and the loop is stopped by the budget.
local digits = string.rep("7", 2 ^ 18)
local many = {}
for i = 1, 70 do many[i] = digits end
local empties = {}
for i = 1, 100000 do empties[i] = "" end
local numbers = {}
for i = 1, 5000 do numbers[i] = (i * 7919) % 5003 end
while true do
  string.rep("", 2 ^ 31 - 1)
  pcall(string.rep, "kelm", 2 ^ 30)
  pcall(string.format, string.rep("%s", #many), unpack(many))
  pcall(table.concat, many, digits)
  table.concat(empties)
  pcall(table.insert, empties, -2 ^ 31 + 2, "ziz")
  tonumber(digits)
  table.sort(numbers)
  loadstring(digits)
end
