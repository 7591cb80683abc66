from functools import reduce


def pengali(k):
    return lambda x: x * k % 1000


def penghitung():
    n = 0

    def f():
        nonlocal n
        n = n + 1
        return n
    return f


xs = list(range(0, 200000))
kali3 = pengali(3)
batas = 500
ys = list(map(kali3, xs))
zs = list(filter(lambda y: y < batas, ys))
jumlah = reduce(lambda a, y: a + y, zs, 0)
hitung = penghitung()
i = 0
while i < 100000:
    hitung()
    i = i + 1
print(len(zs), jumlah, hitung())
