// 16 signalling clients on one relay: once all are connected and greeted, the
// first sends MESSAGES texts; prints the seconds until every client has all of them.
const [url, clientCount, messageCount] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const sockets = [];
let greeted = 0;
let finished = 0;
let start = 0;
for (let i = 0; i < clientCount; i++) {
  const ws = new WebSocket(url);
  let received = 0;
  let ready = false;
  ws.onmessage = (event) => {
    if (!ready) {  // the relay's greeting (tarvo) or the first relayed text (peer)
      ready = true;
      if (++greeted === clientCount) begin();
      return;
    }
    if (++received === messageCount && ++finished === clientCount) {
      console.log(((performance.now() - start) / 1000).toFixed(3));
      process.exit(0);
    }
  };
  sockets.push(ws);
}
function begin() {
  start = performance.now();
  const text = JSON.stringify({type: 'CAM_TELEMETRY', camId: 'cam_a_wide', battery: 95, pitch: 0.5, roll: -0.2});
  for (let i = 0; i < messageCount; i++) sockets[0].send(text);
}
