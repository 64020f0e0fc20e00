import { describe, expect, it } from 'vitest';
import { filterVendors } from './vendorText.js';

const vendors = [
  { id: '1', vendor_name: 'Acme Billing', vendor_url: 'acme.example', folder: '' },
  { id: '2', vendor_name: 'Globex', vendor_url: 'mail.GLOBEX.test', folder: 'Bills' },
  { id: '3', vendor_name: 'Initech ', vendor_url: 'initech.test', folder: '' },
];

describe('vendor search', () => {
  it.each([
    ['', ['1', '2', '3']],
    ['   ', ['1', '2', '3']],
    ['ACME', ['1']],
    ['globex.test', ['2']],
    ['billing', ['1']],
    // A trailing space must be found as typed.
    ['acme ', ['1']],
    ['initech ', ['3']],
    ['globex ', []],
    ['nothing', []],
  ])('%j shows %j', (search, ids) => {
    expect(filterVendors(vendors, search).map((v) => v.id)).toEqual(ids);
  });
});
