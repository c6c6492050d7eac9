import { afterEach, describe, expect, it } from "vitest";

import { getVersion } from "./app";
import { BRIDGE_GLOBAL, invoke, invokeKept } from "./core";
import { emit, listen } from "./event";
import { installFakeBridge, removeFakeBridge } from "./fake_bridge";
import { getCurrentWindow, LogicalSize } from "./window";

afterEach(removeFakeBridge);

describe("invoke", () => {
  it("resolves with the reply and sends an empty object when no arguments are given", async () => {
    const bridge = installFakeBridge((cmd) => (cmd === "list_prompts" ? [{ id: "a" }] : null));
    await expect(invoke("list_prompts")).resolves.toEqual([{ id: "a" }]);
    await expect(invoke("delete_prompt", { id: "x" })).resolves.toBeNull();
    expect(bridge.calls).toEqual([
      { cmd: "list_prompts", args: {} },
      { cmd: "delete_prompt", args: { id: "x" } },
    ]);
  });

  it("rejects with the plain error text, not an Error object", async () => {
    installFakeBridge(() => {
      throw "Command greet not found";
    });
    const failure = await invoke("greet").catch((error: unknown) => error);
    expect(failure).toBe("Command greet not found");
  });

  it("rejects with a TypeError outside the shell", async () => {
    await expect(invoke("init_app")).rejects.toBeInstanceOf(TypeError);
  });
});

describe("invokeKept", () => {
  it("gives back the value parsed last while the reply text is the same, and a new one when it changed", async () => {
    let title = "one";
    installFakeBridge((cmd) => (cmd === "list_prompts" ? [{ id: "a", title }] : ["tag"]));
    const first = await invokeKept("list_prompts");
    const tags = await invokeKept("get_all_tags");
    expect(await invokeKept("list_prompts")).toBe(first);
    expect(await invokeKept("get_all_tags")).toBe(tags);

    title = "two";  // same length: only the text's content tells
    const changed = await invokeKept("list_prompts");
    expect(changed).not.toBe(first);
    expect(changed).toEqual([{ id: "a", title: "two" }]);
  });

  it("rejects a failed reply with its error like invoke", async () => {
    installFakeBridge(() => {
      throw "Database error: locked";
    });
    await expect(invokeKept("list_prompts")).rejects.toBe("Database error: locked");
  });

  // After the failure above: the page holds no list_prompts value.
  it("with a shell that tags its replies, sends the tag it holds and applies kept and edited replies to its copy", async () => {
    // The shell's replies, in order; each call records the tag the page said it holds.
    const replies: string[] = [];
    const sent: (string | undefined)[] = [];
    let hold = false;
    const held: (() => void)[] = [];
    (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] = {
      label: "main",
      call: (_cmd: string, _args: unknown, known?: string) => {
        sent.push(known);
        const text = replies.shift() ?? "";
        return hold ? new Promise<string>((resolve) => held.push(() => resolve(text))) : Promise.resolve(text);
      },
      setEventSink() {},
    };
    const whole = (tag: string, value: unknown) => `{"ok":true,"tag":"${tag}","value":${JSON.stringify(value)}}`;
    replies.push(whole("t1", [{ id: "a" }, { id: "b" }, { id: "c" }]));
    const first = await invokeKept<{ id: string }[]>("list_prompts");
    expect(first.map((p) => p.id)).toEqual(["a", "b", "c"]);

    replies.push('{"ok":true,"tag":"t1","kept":true}');
    expect(await invokeKept("list_prompts")).toBe(first);

    // c moved to the front, a replaced by d: the kept elements are the very objects held.
    replies.push('{"ok":true,"tag":"t2","from":"t1","length":3,"edits":[{"keep":[2,3]},{"add":[{"id":"d"}]},{"keep":[1,2]}]}');
    const edited = await invokeKept<{ id: string }[]>("list_prompts");
    expect(edited.map((p) => p.id)).toEqual(["c", "d", "b"]);
    expect(edited[0]).toBe(first[2]);
    expect(edited[2]).toBe(first[1]);
    expect(sent).toEqual(["", "t1", "t1"]);

    // Edits of a value the page no longer holds, or that do not fit it, make it ask for the whole.
    for (const stale of [
      '{"ok":true,"tag":"t3","from":"t9","length":1,"edits":[{"keep":[0,1]}]}',
      '{"ok":true,"tag":"t3","from":"t2","length":1,"edits":[{"keep":[2,9]}]}',
      '{"ok":true,"tag":"t3","from":"t2","length":5,"edits":[{"keep":[0,3]}]}',
      '{"ok":true,"tag":"t9","kept":true}',
    ]) {
      replies.push(stale, whole("t2", [{ id: "e" }]));
      expect(await invokeKept("list_prompts")).toEqual([{ id: "e" }]);
      expect(sent.slice(-2)).toEqual(["t2", ""]);
      replies.push(whole("t2", [{ id: "c" }, { id: "d" }, { id: "b" }]));
      await invokeKept("list_prompts");
    }

    // A failure in between drops the held value: a kept reply to a call sent before it asks again.
    hold = true;
    replies.push('{"ok":true,"tag":"t2","kept":true}');
    const pending = invokeKept("list_prompts");
    hold = false;
    replies.push('{"ok":false,"error":"locked"}');
    await expect(invokeKept("list_prompts")).rejects.toBe("locked");
    replies.push(whole("t4", [{ id: "f" }]));
    held[0]();
    expect(await pending).toEqual([{ id: "f" }]);
    expect(sent.slice(-3)).toEqual(["t2", "t2", ""]);
  });
});

describe("held replies", () => {
  // A shell that answers each call with the notice of a held reply where `held` has one, and hands
  // each held text out once, as parsed JSON.
  function holdingShell(replies: string[]) {
    const held = new Map<string, string>();
    const sent: (string | undefined)[] = [];
    (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] = {
      label: "main",
      call: (_cmd: string, _args: unknown, known?: string) => {
        sent.push(known);
        const text = replies.shift() ?? "";
        if (!text.startsWith("held:")) return Promise.resolve(text);
        const name = `n${held.size}`;
        held.set(name, text.slice("held:".length));
        return Promise.resolve(`{"ok":true,"held":"${name}"}`);
      },
      take: (name: string) => {
        const text = held.get(name);
        held.set(name, "");
        return text ? Promise.resolve(JSON.parse(text) as unknown) : Promise.reject(new TypeError("Load failed"));
      },
      setEventSink() {},
    };
    return { held, sent };
  }

  it("invoke resolves and rejects with what the held text says, and fails plainly when it cannot be read", async () => {
    const cases: { reply: string; value?: unknown; error?: unknown }[] = [
      { reply: 'held:{"ok":true,"value":[{"id":"a"}]}', value: [{ id: "a" }] },
      { reply: 'held:{"ok":false,"error":"Database error: locked"}', error: "Database error: locked" },
      { reply: '{"ok":true,"held":"gone"}', error: "list_prompts: the shell's reply could not be read" },
      { reply: '{"ok":true,"value":{"held":"no"}}', value: { held: "no" } },
    ];
    for (const c of cases) {
      holdingShell([c.reply]);
      const outcome = await invoke("list_prompts").then(
        (value) => ({ value }),
        (error: unknown) => ({ error }),
      );
      expect(outcome, c.reply).toEqual("error" in c ? { error: c.error } : { value: c.value });
    }
  });

  it("a bridge without take fails the held reply plainly", async () => {
    const fake = installFakeBridge(() => null);
    fake.call = () => Promise.resolve('{"ok":true,"held":"n0"}');
    await expect(invoke("list_prompts")).rejects.toBe("list_prompts: the shell's reply could not be read");
  });

  it("invokeKept applies held whole values and edits like those that arrive in the reply", async () => {
    const whole = (tag: string, value: unknown) => `held:{"ok":true,"tag":"${tag}","value":${JSON.stringify(value)}}`;
    const replies = [
      whole("h1", [{ id: "a" }, { id: "b" }]),
      '{"ok":true,"tag":"h1","kept":true}',
      'held:{"ok":true,"tag":"h2","from":"h1","length":3,"edits":[{"keep":[0,2]},{"add":[{"id":"c"}]}]}',
      // Edits of a value the page does not hold: it asks for the whole, which is held too.
      'held:{"ok":true,"tag":"h3","from":"h9","length":1,"edits":[{"keep":[0,1]}]}',
      whole("h3", [{ id: "d" }]),
    ];
    const { sent } = holdingShell(replies);
    const first = await invokeKept<{ id: string }[]>("search_prompts", { query: "held" });
    expect(first.map((p) => p.id)).toEqual(["a", "b"]);
    expect(await invokeKept("search_prompts", { query: "held" })).toBe(first);
    const edited = await invokeKept<{ id: string }[]>("search_prompts", { query: "held" });
    expect(edited.map((p) => p.id)).toEqual(["a", "b", "c"]);
    expect(edited[1]).toBe(first[1]);
    expect(await invokeKept("search_prompts", { query: "held" })).toEqual([{ id: "d" }]);
    expect(sent).toEqual(["", "h1", "h1", "h2", ""]);
  });
});

describe("events", () => {
  it("delivers {event, id, payload} to the listener with that id until it unsubscribes", async () => {
    let next = 10;
    const bridge = installFakeBridge((cmd) => (cmd === "plugin:event|listen" ? next++ : null));
    const seen: unknown[] = [];
    const stop = await listen<string>("theme-changed", (event) => seen.push(event));
    await listen("prompts-data-changed", () => seen.push("other"));

    bridge.push({ event: "theme-changed", id: 10, payload: "dark" });
    stop();
    bridge.push({ event: "theme-changed", id: 10, payload: "light" });
    await Promise.resolve();

    expect(seen).toEqual([{ event: "theme-changed", id: 10, payload: "dark" }]);
    expect(bridge.calls).toContainEqual({
      cmd: "plugin:event|unlisten",
      args: { event: "theme-changed", eventId: 10 },
    });
  });

  it("a listener on a new bridge still receives events", async () => {
    installFakeBridge(() => 1);
    await listen("theme-changed", () => {});
    const seen: unknown[] = [];
    const second = installFakeBridge(() => 2);
    await listen("hotkey-triggered", (event) => seen.push(event.payload));
    second.push({ event: "hotkey-triggered", id: 2, payload: 5 });
    expect(seen).toEqual([5]);
  });

  it("emit sends the event with its payload", async () => {
    const bridge = installFakeBridge(() => null);
    await emit("theme-changed", "rose");
    await emit("prompts-data-changed");
    expect(bridge.calls).toEqual([
      { cmd: "plugin:event|emit", args: { event: "theme-changed", payload: "rose" } },
      { cmd: "plugin:event|emit", args: { event: "prompts-data-changed", payload: null } },
    ]);
  });
});

describe("window and app", () => {
  it("sends the palette's window requests and passes their refusal on", async () => {
    const bridge = installFakeBridge((cmd) => {
      if (cmd === "plugin:window|set_resizable") throw `Command ${cmd} not allowed by ACL`;
      return null;
    }, "palette");
    const current = getCurrentWindow();
    expect(current.label).toBe("palette");
    await expect(current.setResizable(true)).rejects.toBe(
      "Command plugin:window|set_resizable not allowed by ACL",
    );
    await current.setMinSize(new LogicalSize(420, 320));
    expect(bridge.calls).toEqual([
      { cmd: "plugin:window|set_resizable", args: { value: true } },
      { cmd: "plugin:window|set_min_size", args: { value: { width: 420, height: 320 } } },
    ]);
  });

  it("getVersion answers the version text; getCurrentWindow works outside the shell", async () => {
    installFakeBridge((cmd) => (cmd === "plugin:app|version" ? "0.5.0" : null));
    await expect(getVersion()).resolves.toBe("0.5.0");
    removeFakeBridge();
    expect(getCurrentWindow().label).toBe("");
    await expect(getCurrentWindow().setResizable(true)).rejects.toBeInstanceOf(TypeError);
  });
});
