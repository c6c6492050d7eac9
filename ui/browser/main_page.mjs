// The main page under a scripted native side, shared by the browser checks of the main window
// and its dialogs.
import { useBrowser } from './harness.mjs';

// The native side as the pages see it: prompts in state.prompts, versions in state.versions,
// overridable per test through state.fail (command -> error text), state.hold (commands that
// never answer) and state.holdCreate (create_prompt answers once window.__finishCreate() is called).
export const NATIVE = `(cmd, args, state) => {
  state.prompts ??= (window.__seed ?? []);
  if (state.hold?.includes(cmd)) return new Promise(() => {});
  if (state.fail?.[cmd]) throw state.fail[cmd];
  const prompt = (id, r) => ({ id, title: r.title, content: r.content, category: r.category ?? null, tags: r.tags ?? [],
    favorite: false, usage_count: 0, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' });
  switch (cmd) {
    case 'list_prompts': return state.prompts;
    case 'count_prompts': return state.prompts.length;
    case 'get_all_tags': return state.tags ?? [...new Set(state.prompts.flatMap((p) => p.tags))].sort();
    case 'get_all_categories': return state.categories ?? [...new Set(state.prompts.map((p) => p.category).filter(Boolean))].sort();
    case 'get_current_hotkey': return state.hotkey ?? { ctrl: true, shift: true, alt: false, vk: 32 };
    case 'plugin:app|version': return '0.5.0';
    case 'check_for_updates': return state.offer ?? null;
    case 'export_prompts_json': return JSON.stringify(state.prompts, null, 2);
    case 'list_prompt_versions': return state.versions ?? [];
    case 'restore_prompt_version': {
      const v = state.versions.find((x) => x.id === args.versionId);
      const i = state.prompts.findIndex((p) => p.id === args.promptId);
      state.prompts[i] = { ...state.prompts[i], title: v.title, content: v.content, category: v.category, tags: v.tags };
      return state.prompts[i];
    }
    case 'create_prompt': {
      const p = prompt('n' + state.prompts.length, args.request);
      state.prompts = [p, ...state.prompts];
      return state.holdCreate ? new Promise((r) => { window.__finishCreate = () => r(p); }) : p;
    }
    case 'update_prompt': {
      const i = state.prompts.findIndex((p) => p.id === args.id);
      state.prompts[i] = { ...prompt(args.id, args.request), favorite: state.prompts[i].favorite };
      return state.prompts[i];
    }
    case 'toggle_favorite': {
      const p = state.prompts.find((x) => x.id === args.id);
      p.favorite = !p.favorite;
      return p.favorite;
    }
    case 'delete_prompt': state.prompts = state.prompts.filter((p) => p.id !== args.id); return null;
    default: return null;
  }
}`;

const seed = (n, make = (i) => ({ title: `Prompt ${i}`, content: `Body ${i}`, category: i % 2 ? 'Writing' : 'Code', tags: [`t${i % 3}`] })) =>
  `window.__seed = Array.from({ length: ${n} }, (_, i) => Object.assign({ id: 'p' + i, title: '', content: '', category: null, tags: [],
    favorite: false, usage_count: i, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-02T00:00:00Z' }, (${make})(i)));`;

// The consent question already answered (no), so it does not cover the page.
export const ANSWERED = { qv_analytics_consent_v2: 'true' };

export const CLOCK_START = Date.parse('2026-03-01T10:00:00Z');

// Every toast title the page has shown, in order, in window.__toastsShown.
const TOAST_RECORDER = `(() => {
  const shown = (window.__toastsShown = []);
  const note = (node) => {
    if (node.nodeType !== 1) return;
    for (const t of [node, ...node.querySelectorAll('[data-toast-title]')]) if (t.dataset.toastTitle !== undefined) shown.push(t.dataset.toastTitle);
  };
  new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach(note))).observe(document, { childList: true, subtree: true });
})();`;

// Opens index.html with `prompts` seeded prompts (made by `make`, the source of a function of the
// index), the bridge's starting `state`, and, with `clock`, a fake clock paused at CLOCK_START + 1 s:
// no page timer fires before the test moves it, however slow the machine. `bridge: false` opens
// the plain browser preview.
export async function openMain(browser, { prompts = 0, state = {}, make, clock = false, colorScheme, storage = ANSWERED, bridge = true } = {}) {
  return browser.open('index.html', {
    bridge: bridge ? NATIVE : undefined,
    colorScheme,
    storage,
    before: async (context) => {
      if (clock) {
        await context.clock.install({ time: CLOCK_START });
        await context.clock.pauseAt(CLOCK_START + 1000);
      }
      await context.addInitScript(`${seed(prompts, make)} Object.defineProperty(window, '__initialState', { value: ${JSON.stringify(state)} });`);
      await context.addInitScript(TOAST_RECORDER);
    },
  });
}

// The commands the page sent, a listen written with its event name; the shell's own download
// events and the statistics' count are left out.
export const calls = (page) => page.evaluate(() => window.__calls
  .map((c) => (c.cmd === 'plugin:event|listen' ? `listen ${c.args.event}` : c.cmd))
  .filter((c) => !c.startsWith('listen shell://') && c !== 'count_prompts'));
export const callsOf = (page, cmd) => page.evaluate((name) => window.__calls.filter((c) => c.cmd === name).map((c) => c.args), cmd);
export const toasts = (page) => page.locator('[data-toast-title]').evaluateAll((all) => all.map((t) => t.dataset.toastTitle));
// Every toast title the page has shown so far, in order, whether or not its 3 s are over.
export const shownToasts = (page) => page.evaluate(() => [...window.__toastsShown]);
// Waits until a toast titled `title` has been shown, even if its 3 s are already over: a busy
// machine can starve the page's polling for longer than a toast lives.
export const toast = (page, title) => page.waitForFunction((t) => window.__toastsShown.includes(t), title);

// For a test file: one browser, and the function that opens the main page in it.
export function useMainPage() {
  const holder = useBrowser();
  return (options) => openMain(holder.browser, options);
}
