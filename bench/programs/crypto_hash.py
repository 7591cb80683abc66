import hashlib
import hmac

teks = "abcdefgh" * 2097152
ringkas = ""
tanda = ""
for i in range(0, 20):
    ringkas = hashlib.sha256(teks.encode()).hexdigest()
    tanda = hmac.new(b"kunci", teks.encode(), hashlib.sha256).hexdigest()
print(len(teks), ringkas, tanda)
