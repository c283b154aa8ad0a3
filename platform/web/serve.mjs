// node serve.mjs DIR [PORT]: serves the built page in DIR on 127.0.0.1 (PORT 0
// or none picks a free one) and prints its address. Only files inside DIR are
// served, only to GET and HEAD.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.gz': 'application/gzip',  // unpacked by the page, not by the browser
};

function reply(res, code, text) {
  res.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8' });
  res.end(`${text}\n`);
}

export function serve(dir, port = 0) {
  const root = fs.realpathSync(dir);
  const server = http.createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') return reply(res, 405, 'method not allowed');
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      return reply(res, 400, 'bad request');
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(root, `.${name}`);
    let real;
    try {
      real = fs.realpathSync(file);
    } catch {
      return reply(res, 404, 'not found');
    }
    if (!real.startsWith(root + path.sep) || !fs.statSync(real).isFile()) {
      return reply(res, 404, 'not found');
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(real)] ?? 'application/octet-stream',
      'Content-Length': fs.statSync(real).size,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(real).on('error', () => res.destroy()).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port = '0'] = process.argv.slice(2);
  if (dir === undefined || !/^[0-9]+$/.test(port) || Number(port) > 65535) {
    console.error('usage: node serve.mjs DIR [PORT]');
    process.exit(2);
  }
  try {
    const server = await serve(dir, Number(port));
    console.log(`outward: serving ${dir} at http://127.0.0.1:${server.address().port}/`);
  } catch (e) {
    console.error(`outward: cannot serve ${dir}: ${e.message}`);
    process.exit(1);
  }
}
