local xs = {}
for i = 0, 999999 do xs[#xs + 1] = i end
local kuadrat = {}
for i = 1, #xs do kuadrat[i] = (function(x) return x * x end)(xs[i]) end
local genap = {}
for i = 1, #kuadrat do
  if (function(x) return x % 2 == 0 end)(kuadrat[i]) then genap[#genap + 1] = kuadrat[i] end
end
print(#genap)
