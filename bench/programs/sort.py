xs = []
s = 42
i = 0
while i < 100000:
    s = (s * 48271) % 2147483647
    xs.append(s)
    i = i + 1
ts = ["t" + str(x) for x in xs]
rekaman = [[x % 1000, x] for x in xs]
xs.sort()
ts.sort()
urut = sorted(rekaman, key=lambda r: r[0])
cek = 0
i = 0
while i < 100000:
    cek = (cek + xs[i] % 1000 * (i % 7) + urut[i][1] % 1000 * (i % 11)) % 1000000007
    i = i + 1
print(cek, ts[0], ts[50000], ts[99999])
