// Starts the player on the bundle. Once the emulator runs, its command
// interface is window.velmoraCi and the console's lines (the DOS shell's
// output, a line at a time) gather in window.velmoraConsole; the browser
// test reads the PC through both.
window.velmoraCi = null;
window.velmoraConsole = [];

function startPlayer(element) {
    Dos(element, {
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
}

// The browser refuses the player's fetches from a page opened as a file.
if (location.protocol === "file:")
    document.getElementById("dos").textContent =
        "The player cannot load its files into a page opened as a file: serve the folder " +
        "(scripts/web.sh in the source tree serves it on http://localhost:8086/).";
else
    startPlayer(document.getElementById("dos"));
