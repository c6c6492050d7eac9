// How a library with two large prompts in it is shown, in Debian's chromium with a scripted
// bridge: 1,000 prompts, the first of 10 MB of text and the second with 10,000 tags, against the
// same 1,000 prompts with ordinary ones in their place.
//   list shown: from the bridge's reply to the page's first list_prompts to the frame that shows
//   the first cards, the two large ones among them (making the library and moving it through the
//   scripted bridge are left out: they are the fixture's, not the page's);
//   keystroke: from a key typed into the search field ("prompt 1" -> "prompt 12") or deleted
//   (back) to the frame that shows the filtered cards and their count.
//   editor: from a click on the card's edit button to the frame that shows the editor, and a
//   letter typed into its title field (the 10 MB prompt) or its tag field (the one of 10,000
//   tags) to the frame after it, for the first and the second card.
// The list and the keystroke for the palette's rows too. Each run opens the page anew; runs alternate between the two
// libraries, and the medians and worst runs are printed with the ratio of the medians.
//
//   node bench/pages/large_prompts.mjs [runs]
import { loadavg } from 'node:os';

import { startBrowser } from '../../ui/browser/harness.mjs';

const runs = Number(process.argv[2] ?? '5');
const PROMPTS = 1000;
const BIG_TEXT = 10 * 1024 * 1024;
const MANY_TAGS = 10000;

// The library in the page, made once per page: ordinary prompts, and with `large` the first two
// replaced by the large ones. The words repeat with line breaks, as a pasted document would.
const answers = (large) => `(cmd) => {
  if (cmd === 'list_prompts') {
    if (!window.__library) {
      const plain = (i) => ({ id: 'p' + i, title: 'Prompt ' + i, content: 'Body of prompt ' + i + ' with some words to show',
        category: 'Cat ' + (i % 20), tags: ['t' + (i % 7), 'u' + (i % 11)], favorite: false, usage_count: i,
        created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' });
      const library = Array.from({ length: ${PROMPTS} }, (_, i) => plain(i));
      if (${large}) {
        const line = 'A paragraph of a long pasted document, with words and numbers 0123456789.\\n';
        library[0].content = line.repeat(Math.ceil(${BIG_TEXT} / line.length)).slice(0, ${BIG_TEXT});
        library[1].tags = Array.from({ length: ${MANY_TAGS} }, (_, i) => 'tag' + i);
      }
      window.__library = library;
    }
    return window.__library;
  }
  if (cmd === 'get_all_tags' || cmd === 'get_all_categories') return [];
  return null;
}`;

const helpers = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));`;

// Notes in window.__listAnswered when the bridge's first reply to list_prompts reached the page:
// the bridge set up after this script is wrapped as it is installed.
function noteListReply() {
  let bridge;
  Object.defineProperty(window, '__QV_BRIDGE__', {
    configurable: true,
    get: () => bridge,
    set: (installed) => {
      const call = installed.call.bind(installed);
      installed.call = async (cmd, args) => {
        const reply = await call(cmd, args);
        if (cmd === 'list_prompts') window.__listAnswered ??= performance.now();
        return reply;
      };
      bridge = installed;
    },
  });
}

// Waits in the page for the first two cards (the large ones) and a frame after them; answers the
// time since the list's reply.
const listShown = (card) => `${helpers}
  while (document.querySelectorAll('${card}').length < 2) await pause(1);
  await frame();
  return performance.now() - window.__listAnswered;`;

// One keystroke typed and one deleted; each ends with the frame after the expected count shows.
const keystrokePair = ({ field, shown }) => `${helpers}
  const input = document.querySelector('${field}');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const expected = (text) => window.__library.filter((p) => p.title.toLowerCase().includes(text) ||
    p.content.toLowerCase().includes(text) || p.tags.some((t) => t.toLowerCase().includes(text))).length;
  const press = async (text) => {
    const n = expected(text);
    await frame();
    const start = performance.now();
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    while (!(${shown})(n)) await pause(0);
    await frame();
    return performance.now() - start;
  };
  if (input.value !== 'prompt 1') await press('prompt 1');
  return [await press('prompt 12'), await press('prompt 1')];`;

// Empties the search field and waits for the first two cards.
const clearSearch = (field) => `${helpers}
  const input = document.querySelector('${field}');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
  input.dispatchEvent(new Event('input', { bubbles: true }));
  while (!document.querySelector('[data-prompt-id="p0"]') || !document.querySelector('[data-prompt-id="p1"]')) await pause(1);
  await frame();`;

// Opens the editor of card `id`, types a letter into `field`, and closes it; answers
// [opened, typed] in ms, each up to the frame after it.
const editorPair = (id, field) => `${helpers}
  const dialog = () => document.querySelector('[role=dialog][aria-label="Edit Prompt"]');
  await frame();
  let start = performance.now();
  document.querySelector('[data-prompt-id="${id}"] [title="Edit prompt"]').click();
  while (!dialog()) await pause(0);
  await frame();
  const opened = performance.now() - start;
  const input = dialog().querySelector('${field}');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  await frame();
  start = performance.now();
  setter.call(input, input.value + 't');
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await frame();
  const typed = performance.now() - start;
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  while (dialog()) await pause(0);
  return [opened, typed];`;

const PAGES = {
  'main window': {
    path: 'index.html',
    label: 'main',
    card: '[data-prompt-id]',
    field: 'input[placeholder="Search prompts..."]',
    shown: `(n) => document.querySelector('[data-filter-summary]')?.textContent.includes('Found ' + n + ' of') &&
      document.querySelectorAll('[data-prompt-id]').length === Math.min(50, n)`,
    editors: [
      ['p0', 'input[placeholder="Enter prompt title"]', 'first card (10 MB)'],
      ['p1', 'div:has(> [data-tag-chip]) > input', 'second card (10,000 tags)'],
    ],
  },
  palette: {
    path: 'palette.html',
    label: 'palette',
    card: '.prompt-item',
    field: '.search-input',
    shown: `(n) => document.querySelectorAll('.prompt-item').length === Math.min(50, n)`,
  },
};

async function measure(browser, where, large) {
  const spec = PAGES[where];
  const { page, context } = await browser.open(spec.path, {
    bridge: answers(large),
    label: spec.label,
    storage: { qv_analytics_consent_v2: 'true' },
    viewport: spec.label === 'palette' ? { width: 600, height: 450 } : undefined,
    before: (ctx) => ctx.addInitScript(noteListReply),
  });
  try {
    const run = (body) => page.evaluate(`(async () => { ${body} })()`);
    const shown = await run(listShown(spec.card));
    const [typed, deleted] = await run(keystrokePair(spec));
    const figures = { shown, typed, deleted };
    if (spec.editors) await run(clearSearch(spec.field));
    for (const [id, field, what] of spec.editors ?? []) {
      [figures[`${what}: editor opened`], figures[`${what}: editor keystroke`]] = await run(editorPair(id, field));
    }
    return figures;
  } finally {
    await context.close();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const stats = (xs) => `median ${median(xs).toFixed(1)} ms, worst ${Math.max(...xs).toFixed(1)} ms`;

const browser = await startBrowser();
try {
  for (const where of Object.keys(PAGES)) {
    const figures = { plain: {}, large: {} };
    for (let i = 0; i < runs; i++) {
      for (const kind of i % 2 ? ['large', 'plain'] : ['plain', 'large']) {
        const one = await measure(browser, where, kind === 'large');
        for (const [key, ms] of Object.entries(one)) (figures[kind][key] ??= []).push(ms);
      }
    }
    const names = { shown: 'list shown', typed: 'keystroke, typing a letter', deleted: 'keystroke, deleting one' };
    for (const key of Object.keys(figures.large)) {
      const ratio = median(figures.large[key]) / median(figures.plain[key]);
      console.log(`${where}: ${names[key] ?? key}: with the large prompts ${stats(figures.large[key])}; without ${stats(figures.plain[key])}; ratio ${ratio.toFixed(2)}`);
    }
  }
  console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
  await browser.stop();
}
