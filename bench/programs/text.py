baris = []
i = 0
while i < 100000:
    baris.append(f"item-{i},nilai={i % 97},kota=Bandung")
    i = i + 1
teks = "\n".join(baris)
ganti = teks.replace("Bandung", "Jakarta Raya")
total = 0
for b in ganti.split("\n"):
    bagian = b.split(",")
    total = total + len(bagian[0]) + len(bagian[2])
print(len(ganti), total)
