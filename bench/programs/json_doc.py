import json

data = []
i = 0
while i < 20000:
    data.append({"id": i, "nama": f"pelanggan {i}", "aktif": i % 3 == 0, "nilai": [i % 10, i % 7, i % 5], "alamat": {"kota": "Bandung", "kode": 40000 + i % 100}})
    i = i + 1
teks = json.dumps({"versi": 1, "data": data})
dok = json.loads(teks)
total = 0
aktif = 0
for r in dok["data"]:
    total = total + r["nilai"][0] + r["nilai"][1] + r["nilai"][2] + r["alamat"]["kode"]
    if r["aktif"]:
        aktif = aktif + 1
print(len(dok["data"]), total, aktif)
