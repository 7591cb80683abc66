class Titik:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def geser(self, dx, dy):
        return Titik(self.x + dx, self.y + dy)

    def norma(self):
        return self.x * self.x + self.y * self.y


total = 0
i = 0
while i < 300000:
    p = Titik(i % 100, i % 7)
    total = total + p.geser(1, 2).norma() % 1000
    i = i + 1
print(total)
