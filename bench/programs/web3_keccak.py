# Keccak-256 over 4 MiB of text, 20 rounds, then over 100,000 short texts.
from Cryptodome.Hash import keccak


def digest(text):
    h = keccak.new(digest_bits=256)
    h.update(text.encode())
    return "0x" + h.hexdigest()


s = "abcdefgh"
for _ in range(19):
    s = s + s
h = ""
for _ in range(20):
    h = digest(s)
print(len(s), h)
for i in range(1, 100001):
    h = digest("pesan-" + str(i))
print(h)
