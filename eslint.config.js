// Lint for every JavaScript file of the repository: the page's modules (browser), and the build
// tools, tests and benchmarks (node, with browser code passed to page.evaluate).
import css from '@eslint/css';
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    // Generated or third-party: the build output and installed packages are not ours to lint.
    ignores: ['build/**', 'node_modules/**'],
  },
  { ...js.configs.recommended, files: ['**/*.{js,mjs}'] },
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'module',
    },
    linterOptions: {
      reportUnusedDisableDirectives: 'error',
    },
    rules: {
      // An unused catch binding or a leading underscore marks a value ignored on purpose.
      'no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_', caughtErrors: 'none', varsIgnorePattern: '^_' }],
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'no-var': 'error',
      'prefer-const': ['error', { destructuring: 'all' }],
    },
  },
  {
    files: ['web/js/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // Node programs whose callbacks also run in Chromium through page.evaluate.
    files: ['tools/**/*.{js,mjs}', 'tests/**/*.{js,mjs}', 'bench/**/*.{js,mjs}', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    // Scripts injected into the headless browser that paints the images: plain scripts, not modules.
    files: ['tools/painting/*.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
  },
  {
    files: ['web/css/**/*.css'],
    language: 'css/css',
    plugins: { css },
    rules: {
      ...css.configs.recommended.rules,
      // Its value check cannot follow var() through shorthands and gradient fall-backs (it refuses
      // `font: var(--size, .6rem)/1 var(--serif)`), and the seven later sheets use style.css's tokens.
      'css/no-invalid-properties': 'off',
      // The page only ever runs in Edge's app window and Chromium: their features are the baseline.
      'css/use-baseline': 'off',
      // `[hidden]` and reduced motion must beat every component rule, whatever its specificity.
      'css/no-important': 'off',
    },
  },
];
