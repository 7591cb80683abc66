xs = list(range(0, 1000000))
kuadrat = list(map(lambda x: x * x, xs))
genap = list(filter(lambda x: x % 2 == 0, kuadrat))
print(len(genap))
