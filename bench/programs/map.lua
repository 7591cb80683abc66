local m = {}
local i = 0
while i < 200000 do
    m["k" .. i] = i
    i = i + 1
end
local total = 0
i = 0
while i < 200000 do
    total = total + m["k" .. i]
    i = i + 1
end
print(total)
