// SDL hands control back to the browser after every present, so the frame
// can be shown, with emscripten_sleep(0). Emscripten waits with
// setTimeout, and browsers hold a zero timeout set from inside a timer
// chain back for 4 ms: the game's 15 ms wait, itself a timer, makes the
// chain endless, so every frame would lose 4 ms to that yield alone. A
// message to a channel of our own yields just as well without the hold.
// Sleeps of any other length (the game's 15 ms) still use setTimeout.
// The first sleep comes after the first present: the page's
// Module.onFirstFrame, if it has one, hears of it then.
mergeInto(LibraryManager.library, {
  emscripten_sleep__deps: ['$safeSetTimeout', '$callUserCallback'],
  emscripten_sleep: function (ms) {
    if (Module['onFirstFrame']) {
      var firstFrame = Module['onFirstFrame'];
      Module['onFirstFrame'] = null;
      firstFrame();
    }
    Asyncify.handleSleep(function (wakeUp) {
      if (ms > 0) {
        safeSetTimeout(wakeUp, ms);
        return;
      }
      var channel = new MessageChannel();
      {{{ runtimeKeepalivePush() }}}
      channel.port1.onmessage = function () {
        channel.port1.close();
        {{{ runtimeKeepalivePop() }}}
        callUserCallback(wakeUp);
      };
      channel.port2.postMessage(null);
    });
  },
});
