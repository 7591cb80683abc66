import queue
import threading

N = 20000
ping = queue.Queue()
pong = queue.Queue()


def pemain():
    while True:
        v = ping.get()
        if v is None:
            break
        pong.put(v + 1)


t = threading.Thread(target=pemain)
t.start()
v = 0
i = 0
while i < N:
    ping.put(v)
    v = pong.get() + 1
    i = i + 1
ping.put(None)
t.join()
print(v)
