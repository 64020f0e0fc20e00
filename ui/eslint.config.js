// The page's lint: feature folders stay apart. A feature may use the shared
// folders (api, bridge, controls, dialogs, i18n, store, theme, shared …) but
// no other feature, nor the app's root (app/) or the frame around the
// features (frame/); what features share lives in a shared folder and what
// one feature needs from another is handed to it by the app.
import { readdirSync } from 'node:fs';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

const features = readdirSync(new URL('./src/features', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const featureZones = features.map((name) => ({
  target: `./src/features/${name}`,
  from: './src/features',
  except: [`./${name}`],
  message: 'a feature imports no other feature; move what both use to a shared folder',
}));

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['**/*.{js,jsx,mjs}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      parserOptions: { ecmaFeatures: { jsx: true } },
      globals: { ...globals.browser, ...globals.node },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    plugins: { import: importPlugin, 'react-hooks': reactHooks },
    rules: {
      'no-undef': 'error',
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            ...featureZones,
            {
              target: './src/features',
              from: ['./src/app', './src/frame'],
              message: 'a feature imports neither the app root nor the frame',
            },
          ],
        },
      ],
    },
  },
  {
    // The hook rules apply to the page's components; the browser tests'
    // useBrowser is a test helper, not a React hook.
    files: ['src/**/*.{js,jsx}'],
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
];
