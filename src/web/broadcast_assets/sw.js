// Service worker of the MCR web application: pre-caches the pages, serves them
// stale-while-revalidate, leaves signalling and API traffic to the network, and
// shows the director's push alerts.
const CACHE_NAME = 'tarvo-mcr-studio-v2.1';
const PRECACHE = ['/', '/index.html', '/app.js', '/style.css', '/kamera', '/kamera_hp.html', '/var',
                  '/var_dewan_hakim.html', '/manifest.json'];
const ICON = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 96 96'%3E%3Crect width='96' height='96' rx='20' fill='%23e11d48'/%3E%3Cpath d='M36 26v44l34-22z' fill='%23fff'/%3E%3C/svg%3E";
const BADGE = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 96 96'%3E%3Ccircle cx='48' cy='48' r='40' fill='%2310b981'/%3E%3C/svg%3E";

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE_NAME)
      .then((cache) => cache.addAll(PRECACHE))
      .catch((err) => console.log('Pre-cache gagal:', err))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== CACHE_NAME).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (url.pathname.startsWith('/ws') || url.pathname.startsWith('/api/') || url.pathname.startsWith('/broadcast/')) {
    return;
  }
  event.respondWith(
    caches.open(CACHE_NAME).then((cache) =>
      cache.match(event.request).then((cached) => {
        const refresh = fetch(event.request).then((response) => {
          if (response.status === 200) cache.put(event.request, response.clone());
          return response;
        });
        if (cached) {
          event.waitUntil(refresh.catch(() => undefined));
          return cached;
        }
        return fetch(event.request)
          .then((response) => {
            if (response.status === 200 && url.origin === self.location.origin) {
              cache.put(event.request, response.clone());
            }
            return response;
          })
          .catch((err) => {
            if (event.request.mode === 'navigate') return cache.match('/');
            throw err;
          });
      })));
});

self.addEventListener('push', (event) => {
  let payload = {
    title: '📡 Tarvo MCR Broadcast Alert',
    body: 'Instruksi baru dari sutradara siaran!',
    tag: 'mcr-alert',
    icon: '/manifest.json',
  };
  if (event.data) {
    try {
      payload = event.data.json();
    } catch (e) {
      payload.body = event.data.text();
    }
  }
  event.waitUntil(self.registration.showNotification(payload.title, {
    body: payload.body,
    icon: payload.icon || ICON,
    badge: BADGE,
    tag: payload.tag,
    vibrate: [200, 100, 200, 100, 200],
    data: payload.data || '/',
    actions: [{action: 'open_app', title: 'Buka Antarmuka'}, {action: 'dismiss', title: 'Abaikan'}],
  }));
});

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  if (event.action === 'dismiss') return;
  const target = typeof event.notification.data === 'string' ? event.notification.data : '/';
  event.waitUntil(self.clients.matchAll({type: 'window', includeUncontrolled: true}).then((windows) => {
    for (const win of windows) {
      if (win.url.includes(target) && 'focus' in win) return win.focus();
    }
    return self.clients.openWindow(target);
  }));
});
