xs = []
i = 0
while i < 1000000:
    xs.append(i)
    i = i + 1
total = 0
for x in xs:
    total = total + x
print(total)
