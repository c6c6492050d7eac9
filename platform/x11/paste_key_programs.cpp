#include "platform/x11/paste_key_programs.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace qv::platform {
namespace {

constexpr BoundPasteKeys kCtrlShiftV{.vk = 'V', .shift = true};
constexpr BoundPasteKeys kCtrlAltV{.vk = 'V', .alt = true};
// Shift+Insert, pasting PRIMARY: the terminal's own paste, so a program that turned bracketed
// paste on gets the text whole (typed keys would reach it one by one, each line a command).
constexpr BoundPasteKeys kShiftInsertPrimary{
    .vk = kVkInsert, .shift = true, .ctrl = false, .primary = true};
constexpr BoundPasteKeys kCtrlY{.vk = 'Y'};
constexpr std::optional<BoundPasteKeys> kTyped;
constexpr auto kAsksOnLineBreaks = PasteConfirmation::kLineBreak;
constexpr auto kAsksOnControls = PasteConfirmation::kControlCharacter;
constexpr auto kEditor = ProgramKind::kEditor;

// Each default as the emulator's own documentation or shipped configuration gives it. Where it
// could not be established, the text is typed: typing is right in any terminal, only slower.
constexpr PasteKeyProgramRow kPrograms[]{
    // xterm(1), "Default Key Bindings": Shift+Insert inserts SELECT, which is PRIMARY unless
    // selectToClipboard is set; no key pastes the CLIPBOARD. uxterm is xterm with -class UXTerm.
    {.name = "xterm", .paste_keys = kShiftInsertPrimary},
    {.name = "uxterm", .paste_keys = kShiftInsertPrimary},
    // urxvt(1), "Pasting": Ctrl-Meta-v inserts the CLIPBOARD, Shift-Insert PRIMARY. Meta is the
    // modifier of Alt on the usual keymaps. Its stock confirm-paste extension asks before a text
    // with any control character (a tab, a line break).
    {.name = "urxvt", .paste_keys = kCtrlAltV, .confirms = kAsksOnControls},
    // The original rxvt and Eterm paste PRIMARY on Shift+Insert and bind nothing to the CLIPBOARD
    // (Eterm(1): paste() defaults to primary).
    {.name = "rxvt", .paste_keys = kShiftInsertPrimary},
    {.name = "eterm", .paste_keys = kShiftInsertPrimary},
    // mlterm(1): Shift+Insert is INSERT_SELECTION, without saying which selection it asks for.
    {.name = "mlterm", .paste_keys = kTyped},
    // Not established from their documentation.
    {.name = "org.gnome.ptyxis", .paste_keys = kTyped},
    {.name = "ptyxis", .paste_keys = kTyped},
    {.name = "termite", .paste_keys = kTyped},
    {.name = "roxterm", .paste_keys = kTyped},
    {.name = "io.elementary.terminal", .paste_keys = kTyped},
    {.name = "contour", .paste_keys = kTyped},
    {.name = "rio", .paste_keys = kTyped},
    // GSettings schemas: org.gnome.Terminal paste, org.mate.terminal paste, com.gexperts.Tilix
    // terminal-paste, org.guake clipboard-paste.
    // GNOME Terminal asks a new clipboard owner for its formats and keeps its paste off until it
    // has them.
    {.name = "gnome-terminal", .paste_keys = kCtrlShiftV, .watches_clipboard = true},
    {.name = "gnome-terminal-server", .paste_keys = kCtrlShiftV, .watches_clipboard = true},
    {.name = "mate-terminal", .paste_keys = kCtrlShiftV},
    {.name = "tilix", .paste_keys = kCtrlShiftV},
    {.name = "com.gexperts.tilix", .paste_keys = kCtrlShiftV},
    {.name = "guake", .paste_keys = kCtrlShiftV},
    // Console's term.paste accelerator.
    {.name = "org.gnome.console", .paste_keys = kCtrlShiftV},
    {.name = "kgx", .paste_keys = kCtrlShiftV},
    // The Konsole handbook's Edit > Paste; Yakuake embeds the same terminal part.
    {.name = "konsole", .paste_keys = kCtrlShiftV},
    {.name = "org.kde.konsole", .paste_keys = kCtrlShiftV},
    {.name = "yakuake", .paste_keys = kCtrlShiftV},
    // The paste accelerators these programs ship.
    // xfce4-terminal shows "Potentially Unsafe Paste" for a text with a line break.
    {.name = "xfce4-terminal", .paste_keys = kCtrlShiftV, .confirms = kAsksOnLineBreaks},
    {.name = "lxterminal", .paste_keys = kCtrlShiftV},
    {.name = "sakura", .paste_keys = kCtrlShiftV},
    {.name = "tilda", .paste_keys = kCtrlShiftV},
    {.name = "qterminal", .paste_keys = kCtrlShiftV},
    {.name = "cool-retro-term", .paste_keys = kCtrlShiftV},
    {.name = "deepin-terminal", .paste_keys = kCtrlShiftV},
    // terminator_config(5), terminology(1), st(1): Ctrl+Shift+V pastes the clipboard.
    {.name = "terminator", .paste_keys = kCtrlShiftV},
    {.name = "terminology", .paste_keys = kCtrlShiftV},
    {.name = "st", .paste_keys = kCtrlShiftV},
    {.name = "st-256color", .paste_keys = kCtrlShiftV},
    // Their default configurations: kitty_mod+v (kitty_mod is ctrl+shift), alacritty's Paste,
    // foot's clipboard-paste, WezTerm's and Ghostty's default key tables for Linux.
    {.name = "kitty", .paste_keys = kCtrlShiftV},
    {.name = "alacritty", .paste_keys = kCtrlShiftV},
    {.name = "foot", .paste_keys = kCtrlShiftV},
    {.name = "footclient", .paste_keys = kCtrlShiftV},
    {.name = "org.wezfurlong.wezterm", .paste_keys = kCtrlShiftV},
    {.name = "wezterm", .paste_keys = kCtrlShiftV},
    {.name = "wezterm-gui", .paste_keys = kCtrlShiftV},
    {.name = "com.mitchellh.ghostty", .paste_keys = kCtrlShiftV},
    {.name = "ghostty", .paste_keys = kCtrlShiftV},
    // Not terminals, but their Ctrl+V is no paste either: Emacs scrolls on it and yanks the
    // CLIPBOARD on C-y (select-enable-clipboard is on by default).
    {.name = "emacs", .paste_keys = kCtrlY, .kind = kEditor},
    // gvim's Ctrl+V inserts the next key literally in insert mode; Shift+Insert puts the "*
    // register (PRIMARY) before the cursor, in insert mode and normal mode alike.
    {.name = "gvim", .paste_keys = kShiftInsertPrimary, .kind = kEditor},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

const PasteKeyProgramRow* row_named(std::string_view part) {
    if (part.empty()) return nullptr;
    const auto it = std::ranges::find(kPrograms, lower(part), &PasteKeyProgramRow::name);
    return it == std::end(kPrograms) ? nullptr : &*it;
}

}  // namespace

std::span<const PasteKeyProgramRow> paste_key_program_rows() { return kPrograms; }

std::optional<PasteKeyProgram> paste_key_program_named(std::string_view instance,
                                                       std::string_view class_name) {
    const PasteKeyProgramRow* row = row_named(class_name);
    if (!row) row = row_named(instance);
    if (!row) return std::nullopt;
    return PasteKeyProgram{.name = std::string(row->name),
                           .paste_keys = row->paste_keys,
                           .confirms = row->confirms,
                           .watches_clipboard = row->watches_clipboard,
                           .kind = row->kind};
}

}  // namespace qv::platform
