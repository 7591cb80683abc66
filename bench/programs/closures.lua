local function peta(xs, f)
    local out = {}
    for i = 1, #xs do out[i] = f(xs[i]) end
    return out
end
local function saring(xs, f)
    local out = {}
    for i = 1, #xs do if f(xs[i]) then out[#out + 1] = xs[i] end end
    return out
end
local function lipat(xs, a, f)
    for i = 1, #xs do a = f(a, xs[i]) end
    return a
end
local function pengali(k) return function(x) return x * k % 1000 end end
local function penghitung()
    local n = 0
    return function() n = n + 1; return n end
end
local xs = {}
for i = 0, 199999 do xs[#xs + 1] = i end
local kali3 = pengali(3)
local batas = 500
local ys = peta(xs, kali3)
local zs = saring(ys, function(y) return y < batas end)
local jumlah = lipat(zs, 0, function(a, y) return a + y end)
local hitung = penghitung()
local i = 0
while i < 100000 do
    hitung()
    i = i + 1
end
print(#zs .. " " .. jumlah .. " " .. hitung())
