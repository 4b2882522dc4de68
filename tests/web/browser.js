// Shared by the browser tests and the browser pacing benchmark: a static
// web server on 127.0.0.1 for a built folder, and Debian's Chromium,
// headless, driven by playwright-core.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the files of FOLDER on a free port of 127.0.0.1 until close(),
// gzip-compressed (level 9) for a browser that takes it, as web hosts do;
// at each path of UNDER (one origin serving the same folder at /game/ and
// /other/, as game hosts serve many games), or at the root.
// The returned server's folder can be swapped (a rebuild, on the same
// origin); with offline set, every request's connection is cut, as when
// the network is gone; a name in missing answers 404; a name in faults
// answers as a bad link or host does: 'stall' (the connection is up and
// nothing comes), 'stall part way' (half the body, then nothing), 'cut
// off' (half the body, then the connection is cut) or 'rewrite' (a line
// added to the file, as hosts add their own).
async function serveFolder(folder, { under = ['/'] } = {}) {
  const served = { folder, offline: false, missing: new Set(), faults: new Map() };
  const server = http.createServer((request, response) => {
    if (served.offline) {
      request.socket.destroy();
      return;
    }
    const pathname = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const base = under.find((prefix) => pathname.startsWith(prefix));
    const file = path.join(served.folder, base === undefined ? '..' : pathname.slice(base.length) || 'index.html');
    if (!file.startsWith(served.folder + path.sep) || served.missing.has(path.basename(file)) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' };
    let body = fs.readFileSync(file);
    const fault = served.faults.get(path.basename(file));
    if (fault === 'stall') return;
    if (fault === 'rewrite') body = Buffer.concat([body, Buffer.from('\n<!-- served by the host -->\n')]);
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    if (fault === 'cut off' || fault === 'stall part way') {
      response.writeHead(200, headers);
      response.write(body.subarray(0, body.length >> 1), () => { if (fault === 'cut off') request.socket.destroy(); });
      return;
    }
    response.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return Object.assign(served, {
    url: `http://127.0.0.1:${server.address().port}${under[0]}`,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  });
}

// Headless Chromium has no GPU here: WebGL runs on SwiftShader, the CPU
// implementation Chromium ships, which it uses only when asked to.
const webglOnTheCpu = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// Chromium keeps its crash database and some settings in the XDG folders
// whatever the profile; these point at a scratch folder instead of $HOME.
const scratchHome = fs.mkdtempSync(path.join(os.tmpdir(), 'plimbo-chromium-'));
process.on('exit', () => fs.rmSync(scratchHome, { recursive: true, force: true }));

// Debian's Chromium, headless, in a fresh profile (playwright makes one per
// launch), with nothing that calls out to the network on its own.
function launchChromium(extraArguments = []) {
  const executablePath = process.env.PLIMBO_CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  return chromium.launch({
    executablePath,
    headless: true,
    env: {
      ...process.env,
      XDG_CONFIG_HOME: path.join(scratchHome, 'config'),
      XDG_CACHE_HOME: path.join(scratchHome, 'cache'),
    },
    args: [
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      // Sound waits for the page's first user gesture, whatever the build's
      // default. (Chromium's "user-gesture-required" asks that only of
      // frames from other sites, and lets this page's audio start at once.)
      '--autoplay-policy=document-user-activation-required',
      ...extraArguments,
    ],
  });
}

module.exports = { serveFolder, launchChromium, webglOnTheCpu };
