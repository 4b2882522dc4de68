// The page around the game: it downloads the module and the data with a
// progress bar, starts Emscripten's script once the data is here, shows the
// canvas when the first frame is drawn, turns the sound on at a tap, keeps
// the full-screen button, and registers the service worker that lets the
// game start offline. The game's own code knows none of this.
'use strict';

const byId = (id) => document.getElementById(id);
const canvas = byId('canvas');
const progress = byId('progress');

// One plain line in the game's place: the game's own line when its start
// fails, or which file did not arrive.
function report(line) {
  for (const id of ['canvas', 'loading', 'notes']) byId(id).hidden = true;
  byId('report').textContent = line;
  byId('report').hidden = false;
}

// A browser with WebGL turned off altogether (WebKit's setting) has no
// WebGLRenderingContext, which Emscripten's context creation names when it
// checks what it got; with a stand-in that nothing is an instance of, the
// creation fails as it does in any browser without WebGL, and the game says
// so in its own line.
if (typeof WebGLRenderingContext === 'undefined') window.WebGLRenderingContext = function WebGLRenderingContext() {};

let lastErrorLine = '';
var Module = {
  canvas,
  print: (text) => console.log(text),
  // The game writes one line to standard error when its start fails, and
  // main then returns 1; that line stays in the console as well.
  printErr: (text) => {
    console.error(text);
    lastErrorLine = text;
  },
  onExit: (status) => {
    if (status !== 0) report(lastErrorLine);
  },
};

// The bytes of both files count towards one bar; its maximum is their
// size, which the build writes into the page. A body that breaks off part
// way is noted in FILE with its name: the browser's own error says only
// "network error", in whatever words the reader of the body (the
// WebAssembly compiler, say) chooses.
let received = 0;
function counted(response, file) {
  if (!response.ok) throw new Error(`PLIMBO could not load ${file.name} (HTTP ${response.status}).`);
  const reader = response.body.getReader();
  const body = new ReadableStream({
    async pull(controller) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (error) {
        file.brokenOff = new Error(`PLIMBO could not load ${file.name}: the download broke off (${error.message}).`);
        controller.error(file.brokenOff);
        return;
      }
      if (chunk.done) {
        controller.close();
        return;
      }
      received += chunk.value.byteLength;
      progress.value = received;
      controller.enqueue(chunk.value);
    },
  });
  return new Response(body, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } });
}

// The file NAME, handed to USE as it arrives.
function download(name, use) {
  const file = { name, brokenOff: null };
  return fetch(name).then((response) => use(counted(response, file)), (error) => {
    throw new Error(`PLIMBO could not load ${name} (${error.message}).`);
  }).catch((error) => {
    throw file.brokenOff || error;
  });
}

// The module compiles while it arrives; the data is handed to Emscripten's
// file packager whole.
const compiled = download('plimbo.wasm', (response) => WebAssembly.compileStreaming(
  response.headers.get('Content-Type') === 'application/wasm'
    ? response
    : response.arrayBuffer().then((bytes) => new Response(bytes, { headers: { 'Content-Type': 'application/wasm' } }))));
const data = download('plimbo.data', (response) => response.arrayBuffer());

// Emscripten's script runs once the data is here (its file packager asks
// for the data at once); the module may still be compiling then.
Module.instantiateWasm = (imports, done) => {
  compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => done(instance, module)))
    .catch((error) => report(error.message.startsWith('PLIMBO') ? error.message
      : `PLIMBO could not start its module (${error.message}).`));
  return {};
};
compiled.catch((error) => report(error.message));

data.then((bytes) => {
  Module.getPreloadedPackage = () => bytes;
  const script = document.createElement('script');
  script.src = 'plimbo.js';
  script.onerror = () => report('PLIMBO could not load plimbo.js.');
  document.body.appendChild(script);
}, (error) => report(error.message));

// Called by the module's yield after its first present (web/zero_delay_yield.js).
Module.onFirstFrame = () => {
  performance.mark('plimbo-first-frame');
  byId('loading').hidden = true;
  canvas.hidden = false;
  byId('notes').hidden = false;
  if ('serviceWorker' in navigator) {
    // The worker tells why it could not keep an offline copy (a host that
    // rewrites what it serves, a full disk); the game plays on, online.
    navigator.serviceWorker.addEventListener('message', (event) => {
      if (event.data?.plimbo === 'no offline copy') console.error(`PLIMBO keeps no offline copy: ${event.data.text}`);
    });
    navigator.serviceWorker.startMessages();
    navigator.serviceWorker.register('service-worker.js').catch((error) => console.warn(`no offline copy: ${error}`));
  }
};

// The notes fold away once the game is played; they would hide the balls
// that drop in at the top.
for (const type of ['pointerdown', 'pointermove']) {
  canvas.addEventListener(type, () => { byId('notes').hidden = true; }, { once: true });
}

// SDL resumes the sound on a click or a key. A tap is a user gesture only
// when the finger lifts, and SDL's touch handler keeps the browser from
// making a click of it, so a lifted finger resumes the sound here.
canvas.addEventListener('pointerup', () => Module.SDL2?.audioContext?.resume());

const fullScreen = byId('full-screen');
fullScreen.hidden = !document.fullscreenEnabled;
fullScreen.addEventListener('click', () => {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.documentElement.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
  }
});
document.addEventListener('fullscreenchange', () => {
  fullScreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
});
