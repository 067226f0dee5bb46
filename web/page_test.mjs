// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core. It serves build/web, waits for the A:\> prompt, installs
// onto drive F as a person would type it, checks the eight catalog files
// with pac check, then makes the monitor resident, opens each phantom and
// checks the alert box's frame on the screen and the screen restored after
// a key. Every wait has a time limit; a failure names the step it stopped
// at and keeps a screenshot in the output folder.
//   node page_test.mjs --page DIR --node-modules DIR --pac PAC --out DIR
// Chromium: $VELMORA_CHROMIUM, else chromium on PATH. Exit 0 passed, 1
// failed, 77 skipped (no Chromium or no mcopy), 2 a wrong command line.
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";

const exitFailed = 1, exitUsage = 2, exitSkipped = 77;
const poll_ms = 100;              // the polling interval of every wait
const key_gap_ms = 40;            // between typed keys (the player loses keys of a burst)
const cols = 80, rows = 25;       // the text screen
const box = { top: 10, left: 14, rows: 11, cols: 52 }; // the monitor's alert box
const overall_limit_s = 240;      // the whole test, should a call into the page hang

// ---- the command line and what the test needs ------------------------------

function parseArgs(argv) {
    const o = {};
    for (let i = 0; i < argv.length; i += 2) {
        const key = argv[i].replace(/^--/, "");
        if (!["page", "node-modules", "pac", "out"].includes(key) || i + 1 >= argv.length) {
            console.error(`web_page: unknown or incomplete option ${argv[i]}`);
            console.error("usage: node page_test.mjs --page DIR --node-modules DIR --pac PAC --out DIR");
            process.exit(exitUsage);
        }
        o[key] = argv[i + 1];
    }
    for (const need of ["page", "node-modules", "pac", "out"])
        if (!o[need]) {
            console.error(`web_page: --${need} is needed`);
            process.exit(exitUsage);
        }
    return o;
}

// The full path of a program on PATH, or null.
function onPath(name) {
    for (const dir of (process.env.PATH || "").split(":")) {
        const p = path.join(dir, name);
        try {
            fs.accessSync(p, fs.constants.X_OK);
            return p;
        } catch {}
    }
    return null;
}

function skip(why) {
    console.log(`web_page: skipped: ${why}`);
    process.exit(exitSkipped);
}

// ---- a static server for the page --------------------------------------------

const contentTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                       ".wasm": "application/wasm", ".png": "image/png" };

function serve(root) {
    const server = http.createServer((req, res) => {
        let file = path.join(root, decodeURIComponent(new URL(req.url, "http://localhost").pathname));
        if (!file.startsWith(root)) {
            res.writeHead(403).end();
            return;
        }
        if (file.endsWith(path.sep))
            file = path.join(file, "index.html");
        fs.readFile(file, (err, data) => {
            if (err) {
                res.writeHead(404).end();
                return;
            }
            res.writeHead(200, { "Content-Type": contentTypes[path.extname(file)] || "application/octet-stream" });
            res.end(data);
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// ---- steps and waits ------------------------------------------------------------

let step = "start";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls check() every poll_ms until it gives a value other than
// undefined/false, at most limit_s seconds; then fails with what.
async function until(what, limit_s, check) {
    const end = Date.now() + limit_s * 1000;
    for (;;) {
        const v = await check();
        if (v !== undefined && v !== false && v !== null)
            return v;
        if (Date.now() > end)
            throw new Error(`no ${what} within ${limit_s} s`);
        await sleep(poll_ms);
    }
}

// ---- the PC through the page ------------------------------------------------------

const keyNames = { ":": "Shift+Semicolon", "\\": "Backslash", "/": "Slash", " ": "Space", ".": "Period",
                   "\r": "Enter" };

async function type(page, text) {
    for (const ch of text) {
        await page.keyboard.press(keyNames[ch] || ch);
        await sleep(key_gap_ms);
    }
}

const consoleText = (page) => page.evaluate(() => window.velmoraConsole.join(""));
const runningProgram = (page) => page.evaluate(() => window.velmoraCi.getRunningProgram());

async function waitForLine(page, text, limit_s) {
    await until(`console line "${text}"`, limit_s, async () => (await consoleText(page)).includes(text));
}

// Waits for the shell's prompt: the command interpreter running, after at
// least one poll (a program that just started may not show yet).
async function waitForPrompt(page, limit_s) {
    await sleep(poll_ms);
    await until("prompt", limit_s, async () => (await runningProgram(page)) === "COMMAND");
}

// A summary of the emulator's screen, cell by cell: the share of each
// cell's pixels that are the text mode's grey (the alert's background, the
// screen's usual text colour) and black, and a hash of each text row's pixels
// above the cursor's scan lines (the blinking cursor is drawn in a cell's
// lowest lines).
async function screenCells(page) {
    return page.evaluate(async ({ cols, rows, cursorLines }) => {
        const img = await window.velmoraCi.screenshot();
        const cw = Math.floor(img.width / cols), ch = Math.floor(img.height / rows);
        const grey = new Float32Array(cols * rows), black = new Float32Array(cols * rows);
        const rowHash = [];
        for (let r = 0; r < rows; r++) {
            let h = 2166136261;
            for (let y = r * ch; y < (r + 1) * ch; y++)
                for (let x = 0; x < img.width; x++) {
                    const i = (y * img.width + x) * 4;
                    const R = img.data[i], G = img.data[i + 1], B = img.data[i + 2];
                    if (y < (r + 1) * ch - cursorLines)
                        h = Math.imul(h ^ R ^ (G << 8) ^ (B << 16), 16777619) >>> 0;
                    const c = Math.floor(x / cw);
                    if (c >= cols)
                        continue;
                    if (R < 40 && G < 40 && B < 40)
                        black[r * cols + c]++;
                    else if (Math.abs(R - 170) < 25 && Math.abs(G - 170) < 25 && Math.abs(B - 170) < 25)
                        grey[r * cols + c]++;
                }
            rowHash.push(h);
        }
        const n = cw * ch;
        return { width: img.width, height: img.height, grey: Array.from(grey, (v) => v / n),
                 black: Array.from(black, (v) => v / n), rowHash };
    }, { cols, rows, cursorLines: 3 });
}

// The cells of the alert box's frame.
function frameCells() {
    const cells = [];
    for (let c = 0; c < box.cols; c++)
        cells.push([box.top, box.left + c], [box.top + box.rows - 1, box.left + c]);
    for (let r = 1; r < box.rows - 1; r++)
        cells.push([box.top + r, box.left], [box.top + r, box.left + box.cols - 1]);
    return cells;
}

// A frame cell of the box: its background grey with the line drawn in black
// (text on the usual screen is grey on black: mostly black).
const isFrameCell = (s, r, c) => s.grey[r * cols + c] > 0.4 && s.black[r * cols + c] > 0.04;
const frameShown = (s) => frameCells().every(([r, c]) => isFrameCell(s, r, c));
const anyFrameCell = (s) => frameCells().some(([r, c]) => isFrameCell(s, r, c));

// The last text row holding anything but black.
function lastUsedRow(s) {
    for (let r = rows - 1; r >= 0; r--)
        for (let c = 0; c < cols; c++)
            if (s.black[r * cols + c] < 1)
                return r;
    return -1;
}

// ---- the test's parts ---------------------------------------------------------------

async function openPage(page, url) {
    step = "opening the page";
    const t0 = Date.now();
    await page.goto(url, { timeout: 30000 });
    step = "waiting for the player";
    await until("command interface (ci-ready)", 30, () => page.evaluate(() => window.velmoraCi !== null));
    step = "waiting for the A:\\> prompt";
    await waitForLine(page, "Velmora: the distribution diskette is in A", 30);
    await waitForPrompt(page, 30);
    return Date.now() - t0;
}

// Reads drive F's image through the player until INSTALL has ended and its
// catalog holds the eight .PAC files; copies them into dir. Their names.
async function fetchCatalog(page, dir) {
    const image = path.join(dir, "F.IMG");
    const catalog = path.join(dir, "catalog");
    return until("catalog of eight files in F:\\ZEM", 60, async () => {
        if ((await runningProgram(page)) !== "COMMAND")
            return false;
        const bytes = await page.evaluate(async () => {
            const b = await window.velmoraCi.fsReadFile("VELMORA/F.IMG");
            let s = "";
            for (let i = 0; i < b.length; i += 32768)
                s += String.fromCharCode.apply(null, b.subarray(i, i + 32768));
            return btoa(s);
        });
        fs.writeFileSync(image, Buffer.from(bytes, "base64"));
        fs.rmSync(catalog, { recursive: true, force: true });
        fs.mkdirSync(catalog);
        const copy = spawnSync("mcopy", ["-n", "-i", `${image}@@32256`, "::ZEM/*.PAC", catalog + "/"],
                               { env: { ...process.env, MTOOLS_SKIP_CHECK: "1" }, encoding: "utf8" });
        const names = fs.readdirSync(catalog).filter((f) => /\.PAC$/i.test(f)).sort();
        return copy.status === 0 && names.length === 8 ? names.map((f) => path.join(catalog, f)) : false;
    });
}

async function install(page, dir, pac) {
    step = "installing: the drive question";
    await type(page, "INSTALL\r");
    await waitForLine(page, "Where should I put the ZEM software and Archive Catalog?", 30);
    await type(page, "f\r");
    step = "installing: the archive ID question";
    await waitForLine(page, "must be unique from others", 60);
    await type(page, "demo\r");
    step = "installing: waiting for the catalog";
    const files = await fetchCatalog(page, dir);
    step = "checking the catalog with pac check";
    const check = spawnSync(pac, ["check", ...files], { encoding: "utf8" });
    const sound = check.stdout.split("\n").filter((l) => l.endsWith(": sound")).length;
    if (check.status !== 0 || sound !== 8)
        throw new Error(`pac check ended ${check.status}, ${sound} of 8 sound:\n${check.stdout}${check.stderr}`);
    console.log(`web_page: the catalog: ${files.map((f) => path.basename(f)).join(" ")}: sound`);
}

async function startMonitor(page) {
    step = "making the monitor resident";
    await type(page, "cls\r");
    await waitForPrompt(page, 10);
    const before = (await consoleText(page)).length;
    await type(page, "F:\\ZEM\\ZEMWATCH /on\r");
    await until("ZEMWATCH: Installation complete", 30,
                async () => (await consoleText(page)).slice(before).includes("ZEMWATCH: Installation complete"));
    await waitForPrompt(page, 10);
}

// Waits until two screens in a row are the same; the last.
async function steadyScreen(page, limit_s) {
    let last = null;
    return until("steady screen", limit_s, async () => {
        const s = await screenCells(page);
        const same = last && s.rowHash.every((h, i) => h === last.rowHash[i]);
        last = s;
        return same ? s : false;
    });
}

// One phantom opened from a cleared screen: the alert's frame shown, then
// gone after a key, the box's rows as they were where nothing was written
// since. The alert's screenshot is kept as NAME.png in dir.
async function meetAlert(page, dir, c) {
    step = `${c.name}: the command`;
    await type(page, "cls\r");
    await waitForPrompt(page, 10);
    await type(page, c.command);
    const before = await steadyScreen(page, 10);
    const commandRow = lastUsedRow(before);
    await type(page, "\r");
    step = `${c.name}: waiting for the alert box`;
    const shown = await until("alert box frame", 30, async () => {
        const s = await screenCells(page);
        return frameShown(s) ? s : false;
    });
    await sleep(300); // a page screenshot taken while a frame is drawn can be torn
    await page.screenshot({ path: path.join(dir, `${c.file}.png`), fullPage: true });
    step = `${c.name}: the screen after a key`;
    await type(page, " ");
    await waitForPrompt(page, 30);
    const after = await steadyScreen(page, 10);
    if (anyFrameCell(after))
        throw new Error("the alert's frame is still on the screen after a key");
    const written = lastUsedRow(after); // the rows below the command's that the program and shell wrote
    for (let r = box.top; r < box.top + box.rows; r++)
        if ((r <= commandRow || r > written) && after.rowHash[r] !== before.rowHash[r])
            throw new Error(`screen row ${r} differs from before the alert`);
    console.log(`web_page: ${c.name}: the alert box shown (${shown.width}x${shown.height}), the screen restored`);
}

// The monitor sees a program's opens and starts; the shell's own TYPE opens
// files without going through the INT 21h vector, so it raises no alert.
const phantomCases = [
    { name: "XCOPY opens F:\\DATA\\OLD.DAT", command: "XCOPY F:\\DATA\\OLD.DAT C:\\", file: "alert-open" },
    { name: "the program F:\\PUBLIC\\REPORT94.EXE started", command: "F:\\PUBLIC\\REPORT94", file: "alert-start" },
];

// ---- main -------------------------------------------------------------------------------

async function main() {
    const o = parseArgs(process.argv.slice(2));
    const chromiumPath = process.env.VELMORA_CHROMIUM || onPath("chromium") || onPath("chromium-browser");
    if (!chromiumPath)
        skip("no chromium on PATH and VELMORA_CHROMIUM not set (Debian: chromium; scripts/setup.sh installs it)");
    if (!onPath("mcopy"))
        skip("no mcopy (Debian: mtools)");
    const pageDir = path.resolve(o.page);
    if (!fs.existsSync(path.join(pageDir, "velmora.jsdos")))
        skip(`no ${pageDir}/velmora.jsdos: the page is not built`);
    const { chromium } = createRequire(path.join(path.resolve(o["node-modules"]), "x.js"))("playwright-core");
    const out = path.resolve(o.out);
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out, { recursive: true });

    const t0 = Date.now();
    const server = await serve(pageDir);
    // A fresh profile: the player keeps a bundle by its URL in the profile.
    const profile = fs.mkdtempSync(path.join(out, "profile-"));
    const browser = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath, headless: true, viewport: { width: 1000, height: 860 },
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
    const page = browser.pages()[0] || (await browser.newPage());
    setTimeout(async () => {
        console.error(`web_page: FAILED at "${step}": the whole test took over ${overall_limit_s} s`);
        await Promise.race([page.screenshot({ path: path.join(out, "failure.png"), fullPage: true }), sleep(5000)])
            .catch(() => {});
        process.exit(exitFailed);
    }, overall_limit_s * 1000).unref();
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    let failed = null;
    try {
        const toPrompt = await openPage(page, `http://127.0.0.1:${server.address().port}/`);
        console.log(`web_page: the page open to the A:\\> prompt: ${toPrompt} ms`);
        await install(page, out, o.pac);
        await startMonitor(page);
        for (const c of phantomCases)
            await meetAlert(page, out, c);
    } catch (e) {
        failed = e;
        try {
            await page.screenshot({ path: path.join(out, "failure.png"), fullPage: true });
        } catch {}
        try {
            fs.writeFileSync(path.join(out, "console.txt"), await consoleText(page));
        } catch {}
    }
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    if (failed) {
        console.error(`web_page: FAILED at "${step}": ${failed.message}`);
        for (const e of pageErrors)
            console.error(`web_page: page error: ${e}`);
        console.error(`web_page: screenshot and console text in ${out} (failure.png, console.txt)`);
        process.exit(exitFailed);
    }
    console.log(`web_page: passed in ${Date.now() - t0} ms; screenshots in ${out}`);
}

main().catch((e) => {
    console.error(`web_page: FAILED at "${step}": ${e.stack || e}`);
    process.exit(exitFailed);
});
