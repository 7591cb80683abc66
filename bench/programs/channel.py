import queue
import threading

N = 100000
ch = queue.Queue()
result = []


def producer():
    i = 0
    while i < N:
        ch.put(i)
        i = i + 1
    ch.put(None)


def consumer():
    total = 0
    while True:
        v = ch.get()
        if v is None:
            break
        total = total + v
    result.append(total)


p = threading.Thread(target=producer)
c = threading.Thread(target=consumer)
p.start()
c.start()
p.join()
c.join()
print(result[0])
