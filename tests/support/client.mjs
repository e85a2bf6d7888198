// A small HTTP client over node:http: unlike fetch it lets tests set Host and Origin freely.
import http from 'node:http';

export function request(method, path, { session, origin, host, body, headers = {} } = {}) {
  const all = { ...headers };
  if (session !== undefined) all['X-Velune-Session'] = session;
  if (origin !== undefined) all.Origin = origin;
  if (host !== undefined) all.Host = host;
  const payload = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
  if (payload !== undefined) all['Content-Length'] = Buffer.byteLength(payload);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: 37654, method, path, headers: all, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
    });
    req.on('error', reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}
