// Contrast in chromium: the texts the user must read, in every theme, against the colour drawn
// behind them (the layers below blended in), reach 4.5:1, or 3:1 for large text; the content
// fields' caret and scroll bar stand out by 3:1 against the field.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { pngPixels, useBrowser } from './harness.mjs';
import { NATIVE, openMain } from './main_page.mjs';

// The scroll bars drawn, as in the program's windows.
const holder = useBrowser({ scrollbars: true });
const THEMES = ['default', 'emerald', 'purple', 'rose', 'amber', 'slate', 'dark'];

// Page-side: the contrast of each element's text, by a name for the message. A text drawn with a
// clipped gradient counts at its worst stop.
const ratios = (page, elements) => page.evaluate((elements) => {
  const parse = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
    a: 1,
  });
  const behind = (el) => {
    const layers = [];
    for (let node = el; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      const clippedToText = style.backgroundClip === 'text' || style.webkitBackgroundClip === 'text';
      if (!clippedToText) for (const stop of style.backgroundImage.match(/rgba?\([^)]*\)/g) ?? []) layers.push(parse(stop));
      const colour = parse(style.backgroundColor);
      if (colour.a > 0) layers.push(colour);
      if (colour.a === 1) break;
    }
    return layers.reverse().reduce((below, top) => over(top, below), { r: 255, g: 255, b: 255, a: 1 });
  };
  const luminance = ({ r, g, b }) => {
    const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const found = {};
  for (const [name, selector] of Object.entries(elements)) {
    const el = document.querySelector(selector);
    if (!el) { found[name] = 'missing'; continue; }
    const style = getComputedStyle(el);
    const background = behind(el);
    const clipped = style.webkitTextFillColor && parse(style.webkitTextFillColor).a === 0;
    const inks = clipped ? style.backgroundImage.match(/rgba?\([^)]*\)/g).map(parse) : [parse(style.color)];
    const ratio = Math.min(...inks.map((ink) => contrast(over({ ...ink, a: ink.a * Number(style.opacity) }, background), background)));
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    found[name] = { ratio: Math.round(ratio * 100) / 100, needed: large ? 3 : 4.5 };
  }
  return found;
}, elements);

const lowOnes = (theme, found) => Object.entries(found)
  .filter(([, f]) => f === 'missing' || f.ratio < f.needed)
  .map(([name, f]) => `${theme} ${name}: ${f === 'missing' ? 'missing' : `${f.ratio} < ${f.needed}`}`);

const MAIN = {
  'error bar text': '[role=alert] span.break-words',
  'error bar button': '[role=alert] button',
  'primary button': 'header button.bg-primary',
  'match count': '[data-filter-summary] .text-primary',
  'filter summary': '[data-filter-summary] .text-xs',
  'card title': '[data-prompt-id] h3',
  'card preview': '[data-prompt-id] p',
  'card footer': '[data-prompt-id] .text-muted-foreground span',
  'card chip': '[data-prompt-id] .tag-modern',
};
const PALETTE = {
  'selected title': '.prompt-item.selected .prompt-title',
  'selected excerpt': '.prompt-item.selected .prompt-content',
  'selected tag': '.prompt-item.selected .tag',
  'excerpt': '.prompt-item:not(.selected) .prompt-content',
  'tag': '.prompt-item:not(.selected) .tag',
  'footer': '.footer',
  'manage button': '.manage-button',
};
const prompts = `window.__seed = [0, 1].map((i) => ({ id: 'p' + i, title: 'Interview ' + i, content: 'Ask about the last project',
  category: 'Hiring', tags: ['talk'], favorite: false, usage_count: 5, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-02T00:00:00Z' }));`;

const luminance = ([r, g, b]) => {
  const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
};

// From a screenshot: the field's colour (in its padding) and, in the scroll bar's strip along the
// field's right edge, the colour most of the strip shows (its track) and the one that stands out
// most against the field (its thumb).
async function scrollBar(page, field, scroller) {
  const [box, bar] = [await page.locator(field).boundingBox(), await page.locator(scroller).boundingBox()];
  const shot = pngPixels(await page.screenshot());
  const at = (x, y) => shot.rgb(Math.round(x), Math.round(y));
  const fieldColour = at(box.x + 3, box.y + 3);
  const counts = new Map();
  let thumb = fieldColour;
  for (let y = bar.y + 2; y < bar.y + bar.height - 2; y++) {
    for (let x = bar.x + bar.width - 9; x < bar.x + bar.width - 2; x++) {
      const pixel = at(x, y);
      counts.set(pixel.join(), (counts.get(pixel.join()) ?? 0) + 1);
      if (contrast(pixel, fieldColour) > contrast(thumb, fieldColour)) thumb = pixel;
    }
  }
  const track = [...counts].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
  return { thumb: contrast(thumb, fieldColour), track: contrast(track, fieldColour) };
}

describe('contrast', () => {
  test('the main window in every theme', async () => {
    const low = [];
    for (const theme of THEMES) {
      const { page, context } = await holder.browser.open('index.html', {
        bridge: NATIVE,
        storage: { qv_analytics_consent_v2: 'true', qv_theme: theme },
        before: (c) => c.addInitScript(`${prompts} Object.defineProperty(window, '__initialState', { value: { fail: { register_hotkey: 'Failed to register hotkey: taken' } } });`),
      });
      await page.getByRole('alert').waitFor();
      await page.getByPlaceholder('Search prompts...').fill('interview');
      await page.locator('[data-filter-summary]').waitFor();
      await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
      low.push(...lowOnes(theme, await ratios(page, MAIN)));
      await context.close();
    }
    assert.deepEqual(low, []);
  });

  test('the palette in every theme', async () => {
    const low = [];
    for (const theme of THEMES) {
      const { page, context } = await holder.browser.open('palette.html', {
        bridge: `(cmd, args, state) => cmd === 'list_prompts' ? window.__seed : null`,
        label: 'palette',
        storage: { qv_theme: theme },
        viewport: { width: 600, height: 450 },
        before: (c) => c.addInitScript(prompts),
      });
      await page.locator('.prompt-item.selected').waitFor();
      await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
      low.push(...lowOnes(theme, await ratios(page, PALETTE)));
      await context.close();
    }
    assert.deepEqual(low, []);
  });

  test('the content fields\' caret and scroll bar in every theme', async () => {
    // p0 scrolls in the text area, p1 is too long for one and scrolls in the long-content field.
    const make = `(i) => ({ title: 'Long ' + i, content: 'A line of the prompt.\\n'.repeat(i ? 12000 : 200) })`;
    const found = [];
    for (const theme of THEMES) {
      const { page, context } = await openMain(holder.browser, { prompts: 2, make, storage: { qv_analytics_consent_v2: 'true', qv_theme: theme } });
      const caret = (selector) => page.locator(selector).evaluate((el) => getComputedStyle(el).caretColor.match(/[\d.]+/g).slice(0, 3).map(Number));
      const behind = (selector) => page.locator(selector).evaluate((el) => getComputedStyle(el).backgroundColor.match(/[\d.]+/g).slice(0, 3).map(Number));
      await page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
      await page.locator('[role=dialog] textarea').focus();
      const area = await scrollBar(page, '[role=dialog] textarea', '[role=dialog] textarea');
      found.push([theme, 'text area', contrast(await caret('[role=dialog] textarea'), await behind('[role=dialog] textarea')), area.thumb, area.track]);
      await page.keyboard.press('Escape');
      await page.locator('[data-prompt-id=p1]').getByTitle('Edit prompt').click();
      await page.getByRole('button', { name: 'Edit the content' }).click();
      await page.locator('[data-large-content-field] .cm-line').first().waitFor();
      const field = await scrollBar(page, '[data-large-content-field]', '[data-large-content-field] .cm-scroller');
      found.push([theme, 'long field', contrast(await caret('[data-large-content-field] .cm-content'), await behind('[data-large-content-field]')),
        field.thumb, field.track]);
      await context.close();
    }
    // The caret and the thumb stand out by 3:1 or more; the track is the field's own colour.
    const low = found.filter(([, , caret, thumb, track]) => caret < 3 || thumb < 3 || track > 1.1)
      .map(([theme, field, caret, thumb, track]) => `${theme} ${field}: caret ${caret}:1, thumb ${thumb}:1, track ${track}:1`);
    assert.deepEqual(low, []);
  });
});
