import os
import sqlite3

path = "/tmp/tarvo_bench_update.sqlite"
for f in (path, path + "-journal", path + "-wal"):
    if os.path.exists(f):
        os.remove(f)
# sqlite3's default durability; each batch is one transaction.
db = sqlite3.connect(path, isolation_level=None)
db.execute("CREATE TABLE akun (id INTEGER PRIMARY KEY, nama TEXT, saldo INTEGER)")
db.execute("BEGIN")
i = 0
while i < 2000:
    db.execute("INSERT INTO akun VALUES (" + str(i) + ", 'n" + str(i) + "', 0)")
    i = i + 1
db.execute("COMMIT")
db.execute("BEGIN")
i = 0
while i < 5000:
    db.execute("UPDATE akun SET saldo = " + str(i) + " WHERE id = " + str(i * 7 % 2000))
    i = i + 1
db.execute("COMMIT")
print(db.execute("SELECT saldo FROM akun WHERE id = 1386").fetchone()[0])
