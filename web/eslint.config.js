import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import noUnsanitized from 'eslint-plugin-no-unsanitized';
import react from 'eslint-plugin-react';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Outside text (clipboard, history, files, replies, alerts) must never be parsed as HTML: every
// HTML sink is an error, whatever is assigned to it. Views build elements and text nodes.
const htmlSinks = [
  {
    selector: "MemberExpression[property.name=/^(innerHTML|outerHTML|insertAdjacentHTML)$/]",
    message: 'HTML sinks are forbidden: build elements and text nodes instead.',
  },
  {
    selector: "MemberExpression[computed=true][property.value=/^(innerHTML|outerHTML|insertAdjacentHTML)$/]",
    message: 'HTML sinks are forbidden: build elements and text nodes instead.',
  },
  {
    selector: "CallExpression[callee.object.name='document'][callee.property.name=/^(write|writeln)$/]",
    message: 'document.write is forbidden.',
  },
  {
    selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']",
    message: 'dangerouslySetInnerHTML is forbidden: render text instead.',
  },
];

// The front end is built in floors: bridge, api, then shared, icons and the preview, then the
// workbench, the views, and app/ (the root) on top. A floor never imports one above it, so a view
// can be moved or tested without the root, and the preview never reaches into the workbench.
const FLOORS_ABOVE = {
  bridge: ['api', 'shared', 'icons', 'preview', 'workbench', 'views', 'app', 'testing'],
  api: ['shared', 'icons', 'preview', 'workbench', 'views', 'app'],
  shared: ['preview', 'workbench', 'views', 'app'],
  icons: ['api', 'shared', 'preview', 'workbench', 'views', 'app'],
  preview: ['workbench', 'views', 'app'],
  workbench: ['preview', 'views', 'app'],
  views: ['app'],
};

const importZones = Object.entries(FLOORS_ABOVE).map(([floor, above]) => ({
  target: `./src/${floor}`,
  from: above.map((name) => `./src/${name}`),
  message: `${floor}/ sits below ${above.join(', ')}: move the shared piece down instead.`,
}));

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'coverage/'] },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    settings: {
      react: { version: '19.0' },
      'import/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js'] } },
    },
    plugins: {
      import: importPlugin,
      react,
      'react-hooks': reactHooks,
      'jsx-a11y': jsxA11y,
      'no-unsanitized': noUnsanitized,
    },
    rules: {
      ...react.configs.recommended.rules,
      ...react.configs['jsx-runtime'].rules,
      ...reactHooks.configs.recommended.rules,
      ...jsxA11y.flatConfigs.strict.rules,
      // A named region that scrolls takes the focus so the keys can scroll it.
      'jsx-a11y/no-noninteractive-tabindex': ['error', { tags: [], roles: ['tabpanel', 'region'] }],
      'react/no-danger': 'error',
      'react/prop-types': 'off',
      'no-unsanitized/method': 'error',
      'no-unsanitized/property': 'error',
      'no-restricted-syntax': ['error', ...htmlSinks],
      'import/no-cycle': 'error',
    },
  },
  {
    // A test may reach any floor to arrange its situation.
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/**/*.test.{ts,tsx}'],
    rules: {
      'import/no-restricted-paths': [
        'error',
        { basePath: fileURLToPath(new URL('.', import.meta.url)), zones: importZones },
      ],
    },
  },
  {
    files: ['e2e/**/*.ts', '*.config.ts', '*.config.js', 'pagePolicy.ts'],
    languageOptions: { globals: globals.node },
    rules: { 'no-restricted-syntax': ['error', ...htmlSinks] },
  },
);
