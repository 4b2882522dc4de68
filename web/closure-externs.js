// Names that the page (web/page.js) and its tests read from the module's
// objects, kept by the Closure Compiler: SDL keeps its web audio context in
// Module.SDL2.audioContext, which the page resumes on a lifted finger.
/** @type {AudioContext} */
Object.prototype.audioContext;
