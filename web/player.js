// Starts the player on the bundle; its command interface, once the emulator
// runs, is window.velmoraCi (the browser test reads the PC's files through it).
window.velmoraCi = null;
Dos(document.getElementById("dos"), {
    url: "velmora.jsdos",
    pathPrefix: "js-dos/emulators/",
    backend: "dosboxX",
    autoStart: true,
    kiosk: true,
    noCloud: true,
    onEvent: (event, ci) => {
        if (event === "ci-ready")
            window.velmoraCi = ci;
    },
});
