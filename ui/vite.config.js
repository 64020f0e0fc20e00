import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { contentPolicyPlugin } from './build-steps/contentPolicy.js';

export default defineConfig({
  // The host serves the page from the root of its own origin.
  base: '/',
  // The content policy meta element and the frame script's hash.
  plugins: [react(), contentPolicyPlugin()],
  build: {
    // Every asset stays a file of its own (the host serves each one with
    // its content type; nothing becomes an inline data URL).
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{js,jsx}'],
    setupFiles: ['src/test/setup.js'],
    // Generous bounds: a loaded two-core machine runs some jsdom cases for
    // seconds. (No test measures time; figures come from the benches.)
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
