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

// The file for a request, opened once: every check is made on the open file,
// so one that vanishes or changes meanwhile is a 404, never a crash. A
// FIFO or a device is opened without waiting and refused.
function open(root, name) {
  let real;
  try {
    real = fs.realpathSync(path.resolve(root, `.${name}`));
  } catch {
    return { code: 404 };
  }
  if (!real.startsWith(root + path.sep)) return { code: 404 };
  let fd;
  try {
    fd = fs.openSync(real, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  } catch (e) {
    return { code: e.code === 'EACCES' ? 403 : 404 };
  }
  let stat;
  try {
    stat = fs.fstatSync(fd);
  } catch (e) {
    fs.closeSync(fd);
    throw e;
  }
  if (!stat.isFile()) {
    fs.closeSync(fd);
    return { code: 404 };
  }
  return { code: 200, fd, real, size: stat.size };
}

const REASONS = { 403: 'forbidden', 404: 'not found' };

function answer(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return reply(res, 405, 'method not allowed');
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    return reply(res, 400, 'bad request');
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = open(root, name);
  if (file.code !== 200) return reply(res, file.code, REASONS[file.code]);
  res.writeHead(200, {
    'Content-Type': TYPES[path.extname(file.real)] ?? 'application/octet-stream',
    'Content-Length': file.size,
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  });
  if (req.method === 'HEAD') {
    fs.closeSync(file.fd);
    return res.end();
  }
  fs.createReadStream(null, { fd: file.fd }).on('error', () => res.destroy()).pipe(res);
}

export function serve(dir, port = 0) {
  const root = fs.realpathSync(dir);
  const server = http.createServer((req, res) => {
    try {
      answer(root, req, res);
    } catch {
      // Whatever went wrong with one request, the server goes on.
      if (res.headersSent) res.destroy();
      else reply(res, 500, 'internal error');
    }
  });
  server.on('clientError', (_, socket) => socket.destroy());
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
