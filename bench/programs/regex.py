import re

pola = r"^\d{4}-\d{2}-\d{2} ERROR kode=\d+$"
baris = []
i = 0
while i < 200000:
    level = ["INFO", "WARN", "ERROR", "INFO"][i % 4]
    baris.append(f"2024-06-{10 + i % 20} {level} kode={i % 1000}")
    i = i + 1
galat = 0
for b in baris:
    if re.search(pola, b):
        galat = galat + 1
jumlah = 0
for k in re.findall(r"ERROR kode=\d+", "\n".join(baris)):
    jumlah = jumlah + int(k.replace("ERROR kode=", ""))
print(galat, jumlah)
