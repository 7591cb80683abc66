// The peer: a relay on the ws package that greets each client and sends every text to all.
const {WebSocketServer} = require('/usr/share/nodejs/ws');
const server = new WebSocketServer({host: '127.0.0.1', port: Number(process.argv[2])});
server.on('connection', (ws) => {
  ws.send(JSON.stringify({type: 'TALLY_UPDATE', program: 'cam_a_wide', preview: 'cam_a_close', timestamp: Date.now()}));
  ws.on('message', (data) => {
    for (const client of server.clients) client.send(data.toString());
  });
});
server.on('listening', () => console.log('ready'));
