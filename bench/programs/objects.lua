local Titik = {}
Titik.__index = Titik
function Titik.new(x, y) return setmetatable({x = x, y = y}, Titik) end
function Titik:geser(dx, dy) return Titik.new(self.x + dx, self.y + dy) end
function Titik:norma() return self.x * self.x + self.y * self.y end
local total = 0
local i = 0
while i < 300000 do
    local p = Titik.new(i % 100, i % 7)
    total = total + p:geser(1, 2):norma() % 1000
    i = i + 1
end
print(total)
