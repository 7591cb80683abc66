local xs = {}
local s = 42
local i = 0
while i < 100000 do
    s = (s * 48271) % 2147483647
    xs[#xs + 1] = s
    i = i + 1
end
local ts, rekaman = {}, {}
for k, x in ipairs(xs) do
    ts[k] = "t" .. x
    rekaman[k] = {x % 1000, x, k}
end
table.sort(xs)
table.sort(ts)
table.sort(rekaman, function(a, b) return a[1] < b[1] or (a[1] == b[1] and a[3] < b[3]) end)
local cek = 0
i = 0
while i < 100000 do
    cek = (cek + xs[i + 1] % 1000 * (i % 7) + rekaman[i + 1][2] % 1000 * (i % 11)) % 1000000007
    i = i + 1
end
print(cek .. " " .. ts[1] .. " " .. ts[50001] .. " " .. ts[100000])
