// The theme settings' handlers (also used by the narrow layout): loading the
// stored themes, the editor's draft, applying and saving it, and the saved
// themes' apply and delete.
//
// Writes to the store are sent without waiting for them. A rejected write is
// written to the console and named in the status; the page keeps the change
// it already made, so page and store may differ until the next load.
import {
  failureText,
  themeGetState,
  themeSavedDelete,
  themeSavedUpsert,
  themeSetActive,
} from '../../api/commands.js';
import { isDrawableColour } from '../../theme/drawingTheme.js';
import { darkThemeDefaults, lightThemeDefaults } from '../../theme/theme.js';
import { EDITOR_COLOUR_FIELDS } from './editorSections.js';
import { askConfirm } from '../../dialogs/PageDialogs.jsx';

// A theme read back from storage: the light preset with every key of the
// stored object laid over it (a stored key wins, also when it is null;
// further keys travel along). Only an object has keys to lay over.
export function themeFromStored(parsed) {
  const keys = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  return { ...lightThemeDefaults, ...keys };
}

// The active theme the page starts with, from the stored theme's text handed
// over at start (see loadThemes): the light preset when there is none or it
// is not JSON.
export function initialActiveTheme(text) {
  if (typeof text !== 'string' || text === '') return lightThemeDefaults;
  try {
    return themeFromStored(JSON.parse(text));
  } catch {
    return lightThemeDefaults;
  }
}

// The one form in which a theme is written: every key the object holds,
// nothing added.
export const themeJson = (theme) => JSON.stringify(theme);

function sendWrite(store, name, call, args) {
  let pending;
  try {
    pending = call(args);
  } catch (error) {
    pending = Promise.reject(error);
  }
  Promise.resolve(pending).catch((error) => {
    console.error(`${name} failed:`, error);
    store.set({ statusText: failureText(`${name} failed(invoke): `, error) });
  });
}

const setActiveTheme = (store, theme) =>
  sendWrite(store, 'themeSetActive', themeSetActive, { themeJson: themeJson(theme) });

// Reads the active theme and the saved themes from the store. Silent: a
// rejected call ends the load; a text that is not JSON ends it where it
// stands (a bad active theme changes nothing, a bad saved row leaves the
// list as it was after the active theme has been applied).
export async function loadThemes(store) {
  let state;
  try {
    state = await themeGetState();
  } catch {
    return;
  }
  try {
    const activeText = typeof state?.active_theme_json === 'string' ? state.active_theme_json : '';
    if (activeText !== '') store.set({ activeTheme: themeFromStored(JSON.parse(activeText)) });
    const rows = Array.isArray(state?.saved_themes) ? state.saved_themes : [];
    const savedThemes = rows.map((row) => ({
      id: row.id,
      name: row.name,
      theme: themeFromStored(JSON.parse(row.theme_json)),
      createdAt: row.created_at,
    }));
    store.set({ savedThemes });
  } catch {
    // Ends the load where it stands.
  }
}

// "light" or "dark" (anything else counts as light).
export function startThemeFromPreset(store, preset) {
  const dark = preset === 'dark';
  store.set({
    editingTheme: null,
    themeDraft: { ...(dark ? darkThemeDefaults : lightThemeDefaults) },
    themeDraftName: dark ? 'Dark Theme' : 'Light Theme',
    editorModal: 'theme',
    themeRefusal: null,
  });
}

export function editSavedTheme(store, item) {
  store.set({ editingTheme: item, themeDraft: { ...item.theme }, themeDraftName: item.name, editorModal: 'theme', themeRefusal: null });
}

export function setDraftValue(store, key, value) {
  store.set((state) => ({
    themeDraft: { ...state.themeDraft, [key]: value },
    themeRefusal: state.themeRefusal?.key === key ? null : state.themeRefusal,
  }));
}

// The first colour field of the editor whose value in `draft` is in none
// of the strict forms a theme is drawn with, or null. Only these values are
// ever stored, so what is stored draws as it was edited.
export function refusedColourField(draft) {
  for (const field of EDITOR_COLOUR_FIELDS) {
    if (!isDrawableColour(draft[field.key])) return { ...field, value: String(draft[field.key] ?? '') };
  }
  return null;
}

// Refuses a draft with a colour that is none: the field is named in the
// editor and nothing is applied or stored. True when the draft may go on.
function draftAccepted(store, draft) {
  const refusal = refusedColourField(draft);
  store.set({ themeRefusal: refusal });
  return refusal === null;
}

// Shows the draft everywhere and stores it as this device's active theme;
// the editor stays open and the list is not touched.
export function applyThemeDraft(store) {
  const draft = store.get().themeDraft;
  if (!draftAccepted(store, draft)) return;
  store.set({ activeTheme: { ...draft }, statusText: 'Theme applied (not saved)' });
  setActiveTheme(store, draft);
}

export function saveThemeDraft(store) {
  const { themeDraftName, themeDraft, editingTheme, savedThemes } = store.get();
  const name = themeDraftName.trim();
  if (name === '') {
    store.set({ statusText: 'Please enter a theme name' });
    return;
  }
  if (!draftAccepted(store, themeDraft)) return;
  const patch = { activeTheme: { ...themeDraft }, editorModal: 'none' };
  let upsert;
  if (editingTheme) {
    patch.savedThemes = savedThemes.map((item) =>
      item.id === editingTheme.id ? { ...item, name, theme: { ...themeDraft } } : item,
    );
    patch.statusText = `Updated theme: ${themeDraftName}`;
    upsert = { id: editingTheme.id, name, themeJson: themeJson(themeDraft) };
  } else {
    const now = new Date();
    const item = { id: String(now.getTime()), name, theme: { ...themeDraft }, createdAt: now.toISOString() };
    patch.savedThemes = [...savedThemes, item];
    patch.statusText = `Saved theme: ${name}`;
    upsert = { id: item.id, name, themeJson: themeJson(item.theme) };
  }
  store.set(patch);
  // The saved theme first, then this device's active one.
  sendWrite(store, 'themeSavedUpsert', themeSavedUpsert, upsert);
  setActiveTheme(store, themeDraft);
}

export function applyCustomTheme(store, item) {
  store.set({ activeTheme: item.theme, statusText: `Applied theme: ${item.name}` });
  setActiveTheme(store, item.theme);
}

// Asks first; the active theme stays, also when it came from this item.
export async function deleteCustomTheme(store, id) {
  const item = store.get().savedThemes.find((entry) => entry.id === id);
  if (!item) return;
  if (!(await askConfirm({ title: 'dialogs.delete_theme', values: { name: item.name } }))) return;
  store.set((state) => {
    const patch = {
      savedThemes: state.savedThemes.filter((entry) => entry.id !== id),
      statusText: `Deleted theme: ${item.name}`,
    };
    if (state.editorModal === 'theme' && state.editingTheme?.id === id) patch.editorModal = 'none';
    return patch;
  });
  sendWrite(store, 'themeSavedDelete', themeSavedDelete, { id });
}
