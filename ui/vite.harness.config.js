// The component harness for the browser tests: its own entry, built by the
// tests beside the page (never into ui-dist, never embedded).
import { defineConfig, mergeConfig } from 'vite';
import page from './vite.config.js';

export default mergeConfig(
  page,
  defineConfig({
    build: { rollupOptions: { input: 'harness.html' } },
  }),
);
