// Starts the player on the bundle. Once the emulator runs, its command
// interface is window.velmoraCi and the console's lines (the DOS shell's
// output, a line at a time) gather in window.velmoraConsole; the browser
// test reads the PC through both.
window.velmoraCi = null;
window.velmoraConsole = [];
Dos(document.getElementById("dos"), {
    url: "velmora.jsdos",
    pathPrefix: "js-dos/emulators/",
    backend: "dosboxX",
    autoStart: true,
    kiosk: true,
    noCloud: true,
    onEvent: (event, ci) => {
        if (event !== "ci-ready")
            return;
        ci.events().onStdout((text) => window.velmoraConsole.push(text));
        window.velmoraCi = ci;
    },
});
