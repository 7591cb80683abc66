local function split(s, sep)
    local out = {}
    local start = 1
    while true do
        local a = string.find(s, sep, start, true)
        if not a then
            out[#out + 1] = string.sub(s, start)
            return out
        end
        out[#out + 1] = string.sub(s, start, a - 1)
        start = a + #sep
    end
end
local baris = {}
local i = 0
while i < 100000 do
    baris[#baris + 1] = string.format("item-%d,nilai=%d,kota=Bandung", i, i % 97)
    i = i + 1
end
local teks = table.concat(baris, "\n")
local ganti = string.gsub(teks, "Bandung", "Jakarta Raya")
local total = 0
for _, b in ipairs(split(ganti, "\n")) do
    local bagian = split(b, ",")
    total = total + #bagian[1] + #bagian[3]
end
print(#ganti .. " " .. total)
