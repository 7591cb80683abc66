from decimal import ROUND_DOWN, Decimal

SEN = Decimal("0.01")
total = Decimal("0.00")
pajak = Decimal("0.00")
tarif = Decimal("0.11")
i = 0
while i < 50000:
    harga = Decimal(f"{1000 + i % 997}.{10 + i % 90}")
    jumlah = harga * Decimal(str(1 + i % 5))
    total = total + jumlah
    pajak = pajak + (jumlah * tarif).quantize(SEN, rounding=ROUND_DOWN)
    i = i + 1
print(total, pajak, total + pajak)
