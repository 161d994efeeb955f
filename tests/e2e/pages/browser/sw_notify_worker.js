// Shows what the page posts as a notification of the worker, and reports its click.
const report = (key, value) => fetch('/report', { method: 'POST', body: JSON.stringify({ key, value }) });
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('message', (event) => {
  event.waitUntil(self.registration.showNotification(event.data.title, { body: event.data.body, tag: 'chat' })
    .then(() => report('shown', true), (error) => report('shown', String(error))));
});
self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  event.waitUntil(report('clicked', event.notification.title));
});
