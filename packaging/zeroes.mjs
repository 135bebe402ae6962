#!/bin/sh
":" //; IFS=:; set -f; for d in ${PATH-/usr/local/bin:/usr/bin:/bin}; do [ -f "${d:-.}/node" ] && [ -x "${d:-.}/node" ] && exec env -i "${d:-.}/node" --no-warnings "$0" "$@"; done
":" //; echo "zeroes: no node on PATH, to run the module (Node.js; Debian: nodejs)" >&2; exit 127
// Runs zeroes.wasm, the module beside this file, under Node.js's WASI
// (preview 1). Run as a program (`zeroes.mjs [ARG...]`) it is a shell script
// first, the lines above, which starts the first node on PATH with an empty
// environment, so that none of the caller's variables Node.js reads itself
// (NODE_OPTIONS, NODE_EXTRA_CA_CERTS, NODE_V8_COVERAGE, ...) can change what
// the run writes or how it ends; to Node.js they are expressions that do
// nothing. `node zeroes.mjs` is Node.js started by its caller, with the
// caller's variables. The arguments reach the program as they would natively;
// the environment does not, as the program consults none (wasmedge gives a
// module none either). The exit status is the program's; where the module
// cannot be run (missing, unreadable, not a module), one line `zeroes: ...`
// on standard error and status 127, the status of a program that could not
// start. The code is a script as well as a module, so that a copy named
// without .mjs, which Node.js 18 reads as CommonJS, runs the same.

// Node.js warns on standard error that its WASI is experimental. Only the
// program's own line may reach standard error, so warnings are dropped before
// WASI is loaded.
process.removeAllListeners('warning');

(async () => {
  const { realpathSync } = await import('node:fs');
  const { readFile } = await import('node:fs/promises');
  const { dirname, join } = await import('node:path');
  const { WASI } = await import('node:wasi');
  // Beside the launcher itself, wherever a link to it lies.
  const path = join(dirname(realpathSync(process.argv[1])), 'zeroes.wasm');
  let instance;
  let wasi;
  try {
    wasi = new WASI({ version: 'preview1', args: process.argv.slice(1), env: {}, returnOnExit: true });
    const module = await WebAssembly.compile(await readFile(path));
    // wasiImport, not getImportObject(), which Node.js 18 (Debian 12's) lacks.
    instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
  } catch (error) {
    // "ENOENT: no such file or directory, open '...'": the path is said once.
    const reason = String(error && error.message ? error.message : error)
      .split('\n')[0]
      .replace(/, [a-z]+ '.*'$/, '');
    process.stderr.write(`zeroes: ${path}: ${reason}\n`);
    process.exitCode = 127;
    return;
  }
  process.exitCode = wasi.start(instance);
})();
