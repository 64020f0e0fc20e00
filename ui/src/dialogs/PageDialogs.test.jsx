import { afterEach, describe, expect, it } from 'vitest';
import i18n, { initI18n } from '../i18n/index.js';
import { act, render, settle } from '../test/render.js';
import { askConfirm, askText, PageDialogs, showNotice } from './PageDialogs.jsx';

initI18n();

let view;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  await i18n.changeLanguage('en');
});

const shownDialog = () => document.querySelector('[data-page-dialog]');
const buttons = () => [...shownDialog().querySelectorAll('button')].map((button) => button.textContent);
const press = async (text) => {
  const button = [...shownDialog().querySelectorAll('button')].find((b) => b.textContent === text);
  await act(async () => button.click());
  await settle();
};

describe('the page dialogs', () => {
  it('a deletion asks in the language of the page, Cancel first with the focus; requests wait their turn', async () => {
    await i18n.changeLanguage('es');
    view = await render(<PageDialogs theme={null} />);
    let first;
    let second;
    await act(async () => {
      askConfirm({ title: 'dialogs.delete_folder', values: { name: 'Viajes' }, detail: 'delete.cannot_be_undone' }).then((v) => (first = v));
      askConfirm({ title: 'dialogs.delete_rule' }).then((v) => (second = v));
    });
    await settle();
    expect(shownDialog().querySelector('h3').textContent).toBe('¿Eliminar la carpeta "Viajes"?');
    expect(shownDialog().textContent).toContain('Esta acción no se puede deshacer.');
    expect(buttons()).toEqual(['Cancelar', 'Eliminar']);
    await press('Cancelar');
    expect(first).toBe(false);
    expect(shownDialog().querySelector('h3').textContent).toBe('¿Eliminar esta regla de clasificación?');
    await press('Eliminar');
    expect(second).toBe(true);
    expect(shownDialog()).toBeNull();
  });

  it('a question gives the typed text, or null when cancelled; a notice shows its message', async () => {
    view = await render(<PageDialogs theme={null} />);
    const answers = [];
    await act(async () => {
      askText({ title: 'email.link_url_prompt' }).then((v) => answers.push(v));
    });
    await settle();
    const input = shownDialog().querySelector('input');
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(input, 'https://example.test/');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await press('OK');
    await act(async () => {
      askText({ title: 'email.link_url_prompt' }).then((v) => answers.push(v));
    });
    await settle();
    await press('Cancel');
    expect(answers).toEqual(['https://example.test/', null]);
    await act(async () => {
      showNotice({ title: 'dialogs.send_failed', message: 'Invalid recipient address: x' });
    });
    await settle();
    expect(shownDialog().textContent).toContain('The message was not sent');
    expect(shownDialog().textContent).toContain('Invalid recipient address: x');
    expect(buttons()).toEqual(['OK']);
    await press('OK');
  });
});
