#!/usr/bin/env node
// Runs zeroes.wasm, the module beside this file, under Node.js's WASI
// (preview 1): `node zeroes.mjs [ARG...]`, or `zeroes.mjs` itself where node
// is on PATH. The arguments and the environment reach the program as they
// would natively, and its exit status is this process's.

// Node.js warns on standard error that its WASI is experimental. Only the
// program's own line may reach standard error, so warnings are dropped before
// WASI is loaded.
process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');
const { readFile } = await import('node:fs/promises');

const wasi = new WASI({
  version: 'preview1',
  args: process.argv.slice(1),
  env: process.env,
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(new URL('zeroes.wasm', import.meta.url)));
// wasiImport, not getImportObject(), which Node.js 18 (Debian 12's) lacks.
const imports = { wasi_snapshot_preview1: wasi.wasiImport };
process.exitCode = wasi.start(await WebAssembly.instantiate(module, imports));
