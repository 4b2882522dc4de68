// Linked before the suites built for Node (cmake/PlimboWeb.cmake). They run
// on SDL's dummy drivers, but SDL's joystick subsystem, which the game
// starts, still asks the browser for its gamepads and listens on the window
// for new ones; Node 20 has neither. These stand for a browser window with
// no gamepad.
if (typeof navigator === 'undefined') globalThis.navigator = {};
if (typeof navigator.getGamepads !== 'function') navigator.getGamepads = () => [];
if (typeof window === 'undefined') globalThis.window = { addEventListener() {}, removeEventListener() {} };
