// The page's content policy, written by the build as a meta element atop
// index.html. Its script-src admits, beside the page's own files, exactly
// the message frame's script by its SHA-256: the frame's document (srcdoc)
// inherits this policy, so without the hash the frame script would never
// run, and no other inline script can.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const FRAME_SCRIPT_PATH = path.join(uiDir, 'src', 'features', 'mail', 'viewer', 'frame-script.js');

// The CSP source expression of a script text ('sha256-…').
export const scriptHashSource = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

export const frameScriptHashSource = () => scriptHashSource(readFileSync(FRAME_SCRIPT_PATH, 'utf8'));

export const pagePolicy = (hashSource) =>
  [
    "default-src 'self'",
    `script-src 'self' ${hashSource}`,
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    "connect-src 'self'",
    "frame-src 'none'",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');

// Vite plugin: the frame script's hash for the page's code (a define) and
// the policy meta element as the first element of every built document's
// head (the page and the test harness). Only in builds: the development
// server's own inline scripts would be refused.
export function contentPolicyPlugin() {
  const hashSource = frameScriptHashSource();
  return {
    name: 'vantaro-content-policy',
    config: () => ({ define: { __FRAME_SCRIPT_HASH_SOURCE__: JSON.stringify(hashSource) } }),
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        if (context.server) return [];
        return [
          {
            tag: 'meta',
            attrs: { 'http-equiv': 'Content-Security-Policy', content: pagePolicy(hashSource) },
            injectTo: 'head-prepend',
          },
        ];
      },
    },
  };
}
