#!/usr/bin/env node
// run.js CONF MARKER NAME=HOSTPATH...: one DOSBox-X session, headless, for
// dosrun. Every HOSTPATH (a folder or a file) is put into the emulator's own
// file system as NAME (its root is DOSBox-X's working folder, so CONF mounts
// it as "NAME"); the session runs until the console shows the text MARKER
// (which the autoexec echoes last); then every NAME is written back over
// its HOSTPATH (files the session removed are removed) and the runner ends
// with 0. Nothing is written back unless the marker came.
//
// The session is watched through its console only: a call into the engine
// while DOS works (a look at its file system) kills it now and then.
//
// Exit codes: 0 done; 3 the engine died (its RuntimeError on standard
// error, a line "engine died: MESSAGE"); 4 the session could not start;
// 2 a wrong command line. The time limit is the caller's (it kills us).
// The package `emulators` is found through NODE_PATH.
"use strict";

const fs = require("fs");
const path = require("path");

// A drive's folder without any file gets this one, so that the folder
// exists to be mounted; dosrun's batch file deletes it first.
const rootMark = "DOSRUN.$$$";
const exitDone = 0, exitUsage = 2, exitEngineDied = 3, exitNotStarted = 4;

function usage(to) {
    to.write("usage: run.js CONF MARKER NAME=HOSTPATH...\n" +
        "One DOSBox-X session for dosrun: each HOSTPATH is put into the emulator as NAME,\n" +
        "the session runs until its console shows MARKER, then each NAME is written back\n" +
        "over its HOSTPATH. Exit: 0 done, 3 the engine died, 4 no session, 2 a wrong\n" +
        "command line.\n");
}

let finished = false;

// The engine's own deaths (RuntimeError from the WebAssembly code) arrive
// as uncaught exceptions or rejections.
function engineDied(error) {
    if (finished)
        return;
    finished = true;
    const text = error && error.stack ? String(error.stack).split("\n")[0] : String(error);
    process.stderr.write("engine died: " + text + "\n");
    process.exit(exitEngineDied);
}
process.on("uncaughtException", engineDied);
process.on("unhandledRejection", engineDied);

// Files below a host folder as [relative path, bytes]; a plain file as [name, bytes].
function hostFiles(name, hostPath) {
    const out = [];
    const walk = (dir, rel) => {
        const entries = fs.readdirSync(dir, { withFileTypes: true });
        entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
        for (const e of entries) {
            if (e.name.startsWith("."))
                continue; // the host's own metadata, not a DOS file
            const full = path.join(dir, e.name);
            if (e.isDirectory())
                walk(full, rel + "/" + e.name);
            else if (e.isFile())
                out.push([rel + "/" + e.name, fs.readFileSync(full)]);
        }
    };
    if (fs.statSync(hostPath).isDirectory()) {
        walk(hostPath, name);
        // The file system receives files only: a folder without any is made
        // in the session (dosrun's batch file), but the mount needs the
        // drive's root to exist.
        if (out.length === 0)
            out.push([name + "/" + rootMark, Buffer.alloc(0)]);
    } else {
        out.push([name, fs.readFileSync(hostPath)]);
    }
    return out;
}

// The emulator's tree as a map of relative path -> size (null for folders).
function flatten(node, prefix, out) {
    for (const n of node.nodes || []) {
        const p = prefix ? prefix + "/" + n.name : n.name;
        out.set(p, n.nodes ? null : n.size);
        if (n.nodes)
            flatten(n, p, out);
    }
    return out;
}

async function writeBack(ci, tree, name, hostPath) {
    if (tree.get(name) !== null) { // a file
        fs.writeFileSync(hostPath, await ci.fsReadFile(name));
        return;
    }
    const wanted = new Set();
    for (const [p, size] of tree) {
        if (!p.startsWith(name + "/"))
            continue;
        const rel = p.slice(name.length + 1);
        if (rel === rootMark)
            continue;
        wanted.add(rel);
        const to = path.join(hostPath, rel);
        if (size === null)
            fs.mkdirSync(to, { recursive: true });
        else
            fs.writeFileSync(to, await ci.fsReadFile(p));
    }
    // What the session removed, deepest first; the host's own hidden
    // metadata (names from a dot) is not DOS's to remove.
    const gone = [];
    const walk = (dir, rel) => {
        for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
            const r = rel ? rel + "/" + e.name : e.name;
            if (e.isDirectory())
                walk(path.join(dir, e.name), r);
            if (!wanted.has(r) && !e.name.startsWith("."))
                gone.push(r);
        }
    };
    walk(hostPath, "");
    gone.sort((a, b) => b.length - a.length);
    for (const r of gone)
        fs.rmSync(path.join(hostPath, r), { recursive: true, force: true });
}

async function main(argv) {
    if (argv[0] === "-h" || argv[0] === "--help") {
        usage(process.stdout);
        return exitDone;
    }
    if (argv.length < 2) {
        usage(process.stderr);
        return exitUsage;
    }
    const [confPath, marker, ...pairs] = argv;
    const places = [];
    for (const p of pairs) {
        const at = p.indexOf("=");
        if (at <= 0) {
            usage(process.stderr);
            return exitUsage;
        }
        places.push([p.slice(0, at), p.slice(at + 1)]);
    }
    const emulatorsJs = require.resolve("emulators/dist/emulators.js");
    require(emulatorsJs);
    const emulators = global.emulators;
    emulators.pathPrefix = path.dirname(emulatorsJs) + "/";

    const init = [{ dosboxConf: fs.readFileSync(confPath, "latin1"), jsdosConf: { version: emulators.version } }];
    for (const [name, hostPath] of places)
        for (const [p, bytes] of hostFiles(name, hostPath))
            init.push({ path: p, contents: new Uint8Array(bytes) }); // a copy: the library sends .buffer whole
    let ci;
    try {
        ci = await emulators.dosboxXNode(init);
    } catch (e) {
        process.stderr.write("no session: " + (e && e.message ? e.message : e) + "\n");
        return exitNotStarted;
    }
    let ended;
    const end = new Promise((resolve) => (ended = resolve));
    let seen = "";
    ci.events().onStdout((text) => {
        process.stdout.write(text);
        seen = (seen + text).slice(-4 * marker.length);
        if (seen.includes(marker))
            ended();
    });
    await end;
    // Only now the tree, and only files in it: a read of a file that does
    // not exist leaves that name unreadable for the session.
    const tree = flatten(await ci.fsTree(), "", new Map());
    for (const [name, hostPath] of places)
        await writeBack(ci, tree, name, hostPath);
    finished = true;
    ci.exit().catch(() => {}); // the autoexec's "exit" stops nothing
    return exitDone;
}

main(process.argv.slice(2)).then((code) => process.exit(code), engineDied);
