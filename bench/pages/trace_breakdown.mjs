// Where a page's main thread spent a stretch of a chromium trace: the self time of its timeline
// events by kind (script, compiling it, style, layout, paint and compositing, garbage collection,
// other, the last by event name), the script's time split by the sampled call stacks into the
// search, the element calls and the rest, and the functions with the most self time.

const KINDS = {
  script: ['FunctionCall', 'EventDispatch', 'TimerFire', 'FireAnimationFrame', 'RunMicrotasks', 'EvaluateScript',
    'v8.callFunction', 'v8.run', 'v8.compile', 'v8.evaluateModule', 'FireIdleCallback', 'HandlePostMessage', 'V8.Execute'],
  style: ['UpdateLayoutTree', 'RecalculateStyles', 'ParseAuthorStyleSheet'],
  layout: ['Layout', 'IntersectionObserverController::computeIntersections'],
  paint: ['PrePaint', 'Paint', 'PaintImage', 'Layerize', 'Commit', 'CompositeLayers', 'UpdateLayer', 'UpdateLayerTree'],
  gc: ['MinorGC', 'MajorGC', 'V8.GCScavenger', 'V8.GC_SCAVENGER', 'V8.GCFinalizeMC', 'BlinkGC.AtomicPhase', 'GCEvent'],
};
const named = new Map(Object.entries(KINDS).flatMap(([kind, names]) => names.map((name) => [name, kind])));
const kindOf = (name) => named.get(name) ?? (/^v8\.(compile|parse)|^V8\.(Compile|Parse)/i.test(name) ? 'compile' : /^V8\.GC|GC$/.test(name) ? 'gc' : null);

// Script phases by a function on the sampled stack (the innermost that matches wins): the search,
// and the calls that build and take out elements. React's own functions carry no names in its
// production build, so its render and commit stay in the rest.
const PHASES = [
  ['filter', /^(filterPrompts|searchIn|plain|has|copies|foldTables|needleTest)$/],
  ['element calls', /^(setAttribute|createElement|createElementNS|createTextNode|appendChild|insertBefore|removeChild)$/],
];

const ms = (us) => (us / 1000).toFixed(1);

// `events`: the trace's events; `lengthMs`: the time from the keydown to the frame, as the page
// measured it. The stretch starts at the keydown's dispatch.
export function breakdown(events, lengthMs) {
  const keydown = events.find((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown');
  if (!keydown) return '  (no keydown in the trace)';
  const { pid, tid } = keydown;
  const from = keydown.ts - 1000;
  const to = keydown.ts + lengthMs * 1000;
  const own = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === 'X' && e.ts + (e.dur ?? 0) > from && e.ts < to)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);

  // Self time: each event's length less the events nested in it, clipped to the stretch.
  const self = new Map();
  const otherByName = new Map();
  const stack = [];
  const clip = (e) => Math.max(0, Math.min(e.ts + e.dur, to) - Math.max(e.ts, from));
  for (const e of own) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
    const parent = stack.at(-1);
    const kind = kindOf(e.name) ?? (parent ? parent.kind : 'other');
    e.kind = kind;
    self.set(kind, (self.get(kind) ?? 0) + clip(e));
    if (kind === 'other') otherByName.set(e.name, (otherByName.get(e.name) ?? 0) + clip(e));
    if (parent) {
      self.set(parent.kind, self.get(parent.kind) - clip(e));
      if (parent.kind === 'other') otherByName.set(parent.name, otherByName.get(parent.name) - clip(e));
    }
    stack.push(e);
  }
  const busy = [...self.values()].reduce((a, b) => a + b, 0);
  const lines = [`  main thread busy ${ms(busy)} of ${lengthMs.toFixed(1)} ms: ` +
    ['script', 'compile', 'style', 'layout', 'paint', 'gc', 'other'].map((k) => `${k} ${ms(self.get(k) ?? 0)}`).join(', '),
    '  other, by event: ' + [...otherByName].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([k, v]) => `${k} ${ms(v)}`).join(', ')];

  // The sampled stacks, from the profile's chunks (node ids, samples and the time between them).
  const nodes = new Map();
  const samples = [];
  let at = null;
  for (const e of events.filter((x) => x.pid === pid && (x.name === 'Profile' || x.name === 'ProfileChunk'))) {
    if (e.name === 'Profile') at = e.args.data.startTime;
    const data = e.args?.data;
    for (const node of data?.cpuProfile?.nodes ?? []) nodes.set(node.id, node);
    const ids = data?.cpuProfile?.samples ?? [];
    (data?.timeDeltas ?? []).forEach((delta, i) => {
      at += delta;
      samples.push({ id: ids[i], at });
    });
  }
  const byFunction = new Map();
  const byPhase = new Map();
  let sampled = 0;
  // Each sample in the stretch stands for the time until the next one.
  for (let i = 0; i + 1 < samples.length; i++) {
    const s = samples[i];
    if (s.at < from || s.at >= to) continue;
    const dt = samples[i + 1].at - s.at;
    const leaf = nodes.get(s.id);
    const name = leaf?.callFrame?.functionName || '(anonymous)';
    if (['(idle)', '(program)', '(garbage collector)', '(root)'].includes(name)) continue;
    sampled += dt;
    const where = `${name} ${(leaf.callFrame.url ?? '').split('/').pop()}:${leaf.callFrame.lineNumber + 1}`;
    byFunction.set(where, (byFunction.get(where) ?? 0) + dt);
    let phase = 'the rest';
    for (let n = leaf; n; n = nodes.get(n.parent)) {
      const found = PHASES.find(([, re]) => re.test(n.callFrame?.functionName ?? ''));
      if (found) {
        phase = found[0];
        break;
      }
    }
    byPhase.set(phase, (byPhase.get(phase) ?? 0) + dt);
  }
  if (sampled > 0) {
    lines.push(`  script by sampled stack (${ms(sampled)} ms): ` +
      [...byPhase].sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${ms(v)}`).join(', '));
    lines.push('  functions with the most self time:');
    for (const [where, v] of [...byFunction].sort((a, b) => b[1] - a[1]).slice(0, 12)) lines.push(`    ${ms(v).padStart(6)} ms  ${where}`);
  }
  return lines.join('\n');
}
