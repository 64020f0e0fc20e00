// Shared by the theme and sync browser tests: the way to the theme tab,
// reading the stored theme state through the driver, and counting calls.
import { callLog } from './standInHost.mjs';

export const LIGHT = 'rgb(248, 250, 252)';
export const DARK = 'rgb(26, 26, 26)';

// From the mail view through the account menu to the settings' theme tab.
export async function openThemeTab(page) {
  await page.getByTitle('Account', { exact: true }).click();
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('button', { name: 'Theme', exact: true }).click();
}

export const savedThemeCards = (page) => page.getByTestId('saved-theme');
export const cardNames = async (page) =>
  (await savedThemeCards(page).allInnerTexts()).map((text) => text.split('\n')[0]);

export async function themeState(server) {
  const { status, value } = await server.call('themeGetState', {});
  if (status !== 'resolved') throw new Error(`themeGetState: ${JSON.stringify(value)}`);
  return value;
}

// Polls the driver until `check(state)` holds (the page's writes are not
// awaited by the page, so they land a little after the click).
export async function storedThemeState(server, check) {
  for (;;) {
    const state = await themeState(server);
    if (check(state)) return state;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export const count = async (page, name) => (await callLog(page)).filter((entry) => entry === name).length;

export const bodyBackground = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
