import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge } from '../../bridge/mock.js';
import { settle } from '../../test/render.js';
import { darkThemeDefaults, lightThemeDefaults } from '../../theme/theme.js';
import {
  applyThemeDraft,
  deleteCustomTheme,
  editSavedTheme,
  initialActiveTheme,
  loadThemes,
  saveThemeDraft,
  setDraftValue,
  startThemeFromPreset,
} from './handlers.js';
import { askConfirm, showNotice } from '../../dialogs/PageDialogs.jsx';

// The page's own dialogs, answered by each test.
vi.mock('../../dialogs/PageDialogs.jsx', () => ({ askConfirm: vi.fn(), askText: vi.fn(), showNotice: vi.fn() }));

const row = (id, json, name = `Theme ${id}`) => ({
  id,
  name,
  theme_json: json,
  created_at: '2026-01-02T03:04:05Z',
  updated_at: '2026-01-02T03:04:05Z',
});
const state = (active, saved) => ({ ok: true, message: 'Loaded theme state', active_theme_json: active, saved_themes: saved });

function setUp(handlers, initial = {}) {
  const bridge = createMockBridge(handlers);
  installBridge(bridge);
  return { bridge, store: createAppStore(initial) };
}

afterEach(() => vi.restoreAllMocks());

describe('initialActiveTheme', () => {
  // [case, the text the host handed over, expected active theme]
  it.each([
    ['a stored dark theme', JSON.stringify(darkThemeDefaults), darkThemeDefaults],
    ['stored keys lie over the light preset', '{"bodyBackground":"#000000"}', { ...lightThemeDefaults, bodyBackground: '#000000' }],
    ['text that is not JSON gives the light preset', '{"bodyBackground":', lightThemeDefaults],
    ['JSON that is no object gives the light preset', '[1]', lightThemeDefaults],
    ['no text gives the light preset', null, lightThemeDefaults],
    ['an empty text gives the light preset', '', lightThemeDefaults],
  ])('%s', (_name, text, expected) => {
    expect(initialActiveTheme(text)).toEqual(expected);
  });
});

describe('loadThemes', () => {
  const OLD_ACTIVE = { ...darkThemeDefaults, marker: 'old' };
  const OLD_LIST = [{ id: 'old', name: 'Old', theme: lightThemeDefaults, createdAt: '' }];
  const dark = JSON.stringify({ ...darkThemeDefaults, borderRadius: undefined });

  // [case, themeGetState handler, expected active theme, expected list]
  const cases = [
    [
      'lays the stored keys over the light preset (null wins, extras kept, missing keys light)',
      () => state(JSON.stringify({ bodyBackground: '#000000', fontSize: null, extra: [1] }), []),
      { ...lightThemeDefaults, bodyBackground: '#000000', fontSize: null, extra: [1] },
      [],
    ],
    [
      'a dark theme without borderRadius draws with the light radius',
      () => state(dark, [row('1', dark)]),
      { ...darkThemeDefaults, borderRadius: 6 },
      [{ id: '1', name: 'Theme 1', theme: { ...darkThemeDefaults, borderRadius: 6 }, createdAt: '2026-01-02T03:04:05Z' }],
    ],
    ['an empty active text leaves the active theme', () => state('', [row('2', '{}')]), OLD_ACTIVE,
      [{ id: '2', name: 'Theme 2', theme: lightThemeDefaults, createdAt: '2026-01-02T03:04:05Z' }]],
    ['a missing active text counts as empty, a list that is no list as empty', () => ({ ok: true, saved_themes: 'x' }), OLD_ACTIVE, []],
    ['bad active JSON changes nothing', () => state('{bad', [row('3', '{}')]), OLD_ACTIVE, OLD_LIST],
    ['a bad saved row keeps the old list but the active theme has changed', () => state('{"accent":"#111111"}', [row('4', '{}'), row('5', 'nope')]),
      { ...lightThemeDefaults, accent: '#111111' }, OLD_LIST],
    ['a rejection changes nothing', () => Promise.reject('DB open failed: x'), OLD_ACTIVE, OLD_LIST],
  ];

  it.each(cases)('%s', async (_name, answer, active, list) => {
    const { store } = setUp({ themeGetState: answer }, { activeTheme: OLD_ACTIVE, savedThemes: OLD_LIST, statusText: 'Ready' });
    await loadThemes(store);
    expect(store.get().activeTheme).toEqual(active);
    expect(store.get().savedThemes).toEqual(list);
    expect(store.get().statusText).toBe('Ready');
  });

  it('keeps the rows in the order received', async () => {
    const { store } = setUp({ themeGetState: () => state('', [row('b', '{}'), row('a', '{}')]) });
    await loadThemes(store);
    expect(store.get().savedThemes.map((item) => item.id)).toEqual(['b', 'a']);
  });
});

describe('saving, applying and deleting', () => {
  const item = { id: '42', name: 'Mine', theme: { ...lightThemeDefaults, extra: 'kept' }, createdAt: '2026-01-01T00:00:00.000Z' };
  const other = { id: '7', name: 'Other', theme: lightThemeDefaults, createdAt: '2026-01-01T00:00:00.000Z' };
  const writes = { themeSetActive: () => ({ ok: true }), themeSavedUpsert: () => ({ ok: true }), themeSavedDelete: () => ({ ok: true }) };

  it('an update keeps place and createdAt, sends the upsert first, with every key and the trimmed name', async () => {
    const { bridge, store } = setUp(writes, { savedThemes: [item, other] });
    editSavedTheme(store, item);
    store.set({ themeDraftName: '  Renamed ' });
    saveThemeDraft(store);
    const { savedThemes, statusText, editorModal, activeTheme } = store.get();
    expect(savedThemes.map((entry) => [entry.id, entry.name, entry.createdAt])).toEqual([
      ['42', 'Renamed', item.createdAt],
      ['7', 'Other', other.createdAt],
    ]);
    expect([statusText, editorModal, activeTheme.extra]).toEqual(['Updated theme:   Renamed ', 'none', 'kept']);
    expect(bridge.calls.map((call) => call.name)).toEqual(['themeSavedUpsert', 'themeSetActive']);
    expect(bridge.calls[0].args).toEqual({ id: '42', name: 'Renamed', themeJson: JSON.stringify(item.theme) });
    expect(JSON.parse(bridge.calls[1].args.themeJson)).toEqual(item.theme);
  });

  it('a new theme goes to the end with a millisecond id; a blank name saves nothing', async () => {
    const { bridge, store } = setUp(writes, { savedThemes: [other] });
    startThemeFromPreset(store, 'dark');
    store.set({ themeDraftName: '   ' });
    saveThemeDraft(store);
    expect([store.get().statusText, bridge.calls.length, store.get().editorModal]).toEqual(['Please enter a theme name', 0, 'theme']);
    store.set({ themeDraftName: ' Dark Theme ' });
    saveThemeDraft(store);
    const added = store.get().savedThemes.at(-1);
    expect(added.id).toMatch(/^\d{13}$/);
    expect([added.name, store.get().statusText]).toEqual(['Dark Theme', 'Saved theme: Dark Theme']);
    expect(added.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(bridge.calls[0].args).toEqual({ id: added.id, name: 'Dark Theme', themeJson: JSON.stringify(darkThemeDefaults) });
  });

  // [case, the draft's colours laid over the light preset, the field named]
  it.each([
    ['a hex of letters that are no digits', { headerBorder: '#zzzzzz' }, ['settings.theme.header', 'settings.theme.border', 'headerBorder', '#zzzzzz']],
    ['a function that is no colour', { linkColor: 'var(--x, red)' }, ['settings.theme.special_colors', 'settings.theme.link', 'linkColor', 'var(--x, red)']],
    ['the first of two in the editor\'s order', { splitterHover: 'x y', bodyText: '#12345' }, ['settings.theme.background', 'settings.theme.body_text', 'bodyText', '#12345']],
    ['an emptied value', { activeBackground: null }, ['settings.theme.primary_buttons', 'settings.theme.active_background', 'activeBackground', '']],
  ])('Save and Apply refuse %s, name its field and store nothing', (_case, colours, named) => {
    const { bridge, store } = setUp(writes, { savedThemes: [other] });
    startThemeFromPreset(store, 'light');
    store.set((s) => ({ themeDraft: { ...s.themeDraft, ...colours } }));
    saveThemeDraft(store);
    applyThemeDraft(store);
    const { themeRefusal, editorModal, savedThemes, activeTheme } = store.get();
    expect([themeRefusal.section, themeRefusal.label, themeRefusal.key, themeRefusal.value]).toEqual(named);
    expect([editorModal, savedThemes, activeTheme, bridge.calls]).toEqual(['theme', [other], lightThemeDefaults, []]);
    // Mending the named colour takes its refusal away.
    setDraftValue(store, named[2], '#123456');
    expect(store.get().themeRefusal).toBe(null);
  });

  it('every colour form the presets and the editor write is accepted', () => {
    const { bridge, store } = setUp(writes);
    startThemeFromPreset(store, 'dark');
    store.set((s) => ({ themeDraft: { ...s.themeDraft, bodyText: '#fff', accent: '#2563eb80', linkColor: 'rgba(1, 2, 3, 0.5)' } }));
    saveThemeDraft(store);
    expect(store.get().themeRefusal).toBe(null);
    expect(bridge.calls.map((call) => call.name)).toEqual(['themeSavedUpsert', 'themeSetActive']);
  });

  it('a rejected write shows what failed instead of the success text; the page keeps its change', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store } = setUp({ themeSetActive: () => Promise.reject('DB open failed: disk') });
    startThemeFromPreset(store, 'dark');
    applyThemeDraft(store);
    expect(store.get().statusText).toBe('Theme applied (not saved)');
    await settle();
    expect(store.get().statusText).toBe('themeSetActive failed(invoke): DB open failed: disk');
    expect(store.get().activeTheme).toEqual(darkThemeDefaults);
    expect(store.get().editorModal).toBe('theme');
    expect(error).toHaveBeenCalled();
  });

  it('delete asks first, closes the editor on that item only, and keeps the active theme', async () => {
    const confirm = vi.mocked(askConfirm);
    const { bridge, store } = setUp(writes, { savedThemes: [item, other], activeTheme: item.theme });
    editSavedTheme(store, item);
    confirm.mockResolvedValueOnce(false);
    await deleteCustomTheme(store, '42');
    expect(confirm).toHaveBeenLastCalledWith({ title: 'dialogs.delete_theme', values: { name: 'Mine' } });
    expect([store.get().savedThemes.length, bridge.calls.length]).toEqual([2, 0]);
    confirm.mockResolvedValueOnce(true);
    await deleteCustomTheme(store, '7');
    expect(store.get().editorModal).toBe('theme');
    confirm.mockResolvedValueOnce(true);
    await deleteCustomTheme(store, '42');
    expect(store.get().savedThemes).toEqual([]);
    expect([store.get().editorModal, store.get().statusText, store.get().activeTheme]).toEqual(['none', 'Deleted theme: Mine', item.theme]);
    expect(bridge.calls.map((call) => call.args)).toEqual([{ id: '7' }, { id: '42' }]);
    await deleteCustomTheme(store, 'missing');
    expect(confirm).toHaveBeenCalledTimes(3);
  });
});
