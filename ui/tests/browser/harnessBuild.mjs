// The harness page, built once for all browser test files. The files run in
// parallel and Vite builds started side by side disturb each other, so one
// build at a time runs under a lock folder, and a build newer than every
// source file is reused.
import { mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { buildDir, harnessDir } from './server.mjs';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const lockDir = path.join(buildDir, 'ui-harness.lock');
const stampFile = path.join(buildDir, 'ui-harness.stamp');

function newestSource(dir) {
  let newest = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    newest = Math.max(newest, entry.isDirectory() ? newestSource(file) : statSync(file).mtimeMs);
  }
  return newest;
}

function upToDate() {
  let stamp;
  try {
    stamp = statSync(stampFile).mtimeMs;
  } catch {
    return false;
  }
  const inputs = ['harness.html', 'index.html', 'vite.config.js', 'vite.harness.config.js', 'package-lock.json'];
  const newest = Math.max(newestSource(path.join(uiDir, 'src')), newestSource(path.join(uiDir, 'build-steps')), ...inputs.map((name) => statSync(path.join(uiDir, name)).mtimeMs));
  return stamp > newest;
}

async function lock() {
  mkdirSync(buildDir, { recursive: true });
  for (let waited = 0; ; waited += 100) {
    try {
      mkdirSync(lockDir);
      return;
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
      // A lock left by a run that was killed is taken over after 3 minutes.
      if (waited > 180000) {
        rmSync(lockDir, { recursive: true, force: true });
        waited = 0;
      }
      await sleep(100);
    }
  }
}

// Resolves with the harness folder once it holds a build of the current
// sources; rejects when the build fails.
export async function ensureHarnessBuilt() {
  await lock();
  try {
    if (upToDate()) return harnessDir;
    rmSync(stampFile, { force: true });
    const vite = path.join(uiDir, 'node_modules', '.bin', 'vite');
    const built = spawnSync(
      vite,
      ['build', '--config', 'vite.harness.config.js', '--outDir', harnessDir, '--emptyOutDir', '--logLevel', 'warn'],
      { cwd: uiDir, stdio: 'inherit' },
    );
    if (built.status !== 0) throw new Error('the harness page did not build');
    writeFileSync(stampFile, '');
    return harnessDir;
  } finally {
    rmSync(lockDir, { recursive: true, force: true });
  }
}
