#include "platform/x11/terminal_classes.h"

#include <algorithm>
#include <array>
#include <string>

namespace qv::platform {
namespace {

constexpr TerminalPasteKeys kCtrlShiftV{'V', true, false};
constexpr TerminalPasteKeys kCtrlAltV{'V', false, true};
// Shift+Insert, pasting PRIMARY: the terminal's own paste, so a program that turned bracketed
// paste on gets the text whole (typed keys would reach it one by one, each line a command).
constexpr TerminalPasteKeys kShiftInsertPrimary{0x2D, true, false, false, true};
constexpr TerminalPasteKeys kCtrlY{'Y', false, false};
constexpr std::optional<TerminalPasteKeys> kTyped;
constexpr auto kAsksOnLineBreaks = PasteConfirmation::kLineBreak;
constexpr auto kAsksOnControls = PasteConfirmation::kControlCharacter;
constexpr bool kWatchesClipboard = true;

// Each default as the emulator's own documentation or shipped configuration gives it. Where it
// could not be established, the text is typed: typing is right in any terminal, only slower.
constexpr std::array kTerminals{
    // xterm(1), "Default Key Bindings": Shift+Insert inserts SELECT, which is PRIMARY unless
    // selectToClipboard is set; no key pastes the CLIPBOARD. uxterm is xterm with -class UXTerm.
    TerminalClass{"xterm", kShiftInsertPrimary},
    TerminalClass{"uxterm", kShiftInsertPrimary},
    // urxvt(1), "Pasting": Ctrl-Meta-v inserts the CLIPBOARD, Shift-Insert PRIMARY. Meta is the
    // modifier of Alt on the usual keymaps. Its stock confirm-paste extension asks before a text
    // with any control character (a tab, a line break).
    TerminalClass{"urxvt", kCtrlAltV, kAsksOnControls},
    // The original rxvt and Eterm paste PRIMARY on Shift+Insert and bind nothing to the CLIPBOARD
    // (Eterm(1): paste() defaults to primary).
    TerminalClass{"rxvt", kShiftInsertPrimary},
    TerminalClass{"eterm", kShiftInsertPrimary},
    // mlterm(1): Shift+Insert is INSERT_SELECTION, without saying which selection it asks for.
    TerminalClass{"mlterm", kTyped},
    // Not established from their documentation.
    TerminalClass{"org.gnome.ptyxis", kTyped},
    TerminalClass{"ptyxis", kTyped},
    TerminalClass{"termite", kTyped},
    TerminalClass{"roxterm", kTyped},
    TerminalClass{"io.elementary.terminal", kTyped},
    TerminalClass{"contour", kTyped},
    TerminalClass{"rio", kTyped},
    // GSettings schemas: org.gnome.Terminal paste, org.mate.terminal paste, com.gexperts.Tilix
    // terminal-paste, org.guake clipboard-paste.
    // GNOME Terminal asks a new clipboard owner for its formats and keeps its paste off until it
    // has them.
    TerminalClass{"gnome-terminal", kCtrlShiftV, PasteConfirmation::kNever, kWatchesClipboard},
    TerminalClass{"gnome-terminal-server", kCtrlShiftV, PasteConfirmation::kNever,
                  kWatchesClipboard},
    TerminalClass{"mate-terminal", kCtrlShiftV},
    TerminalClass{"tilix", kCtrlShiftV},
    TerminalClass{"com.gexperts.tilix", kCtrlShiftV},
    TerminalClass{"guake", kCtrlShiftV},
    // Console's term.paste accelerator.
    TerminalClass{"org.gnome.console", kCtrlShiftV},
    TerminalClass{"kgx", kCtrlShiftV},
    // The Konsole handbook's Edit > Paste; Yakuake embeds the same terminal part.
    TerminalClass{"konsole", kCtrlShiftV},
    TerminalClass{"org.kde.konsole", kCtrlShiftV},
    TerminalClass{"yakuake", kCtrlShiftV},
    // The paste accelerators these programs ship.
    // xfce4-terminal shows "Potentially Unsafe Paste" for a text with a line break.
    TerminalClass{"xfce4-terminal", kCtrlShiftV, kAsksOnLineBreaks},
    TerminalClass{"lxterminal", kCtrlShiftV},
    TerminalClass{"sakura", kCtrlShiftV},
    TerminalClass{"tilda", kCtrlShiftV},
    TerminalClass{"qterminal", kCtrlShiftV},
    TerminalClass{"cool-retro-term", kCtrlShiftV},
    TerminalClass{"deepin-terminal", kCtrlShiftV},
    // terminator_config(5), terminology(1), st(1): Ctrl+Shift+V pastes the clipboard.
    TerminalClass{"terminator", kCtrlShiftV},
    TerminalClass{"terminology", kCtrlShiftV},
    TerminalClass{"st", kCtrlShiftV},
    TerminalClass{"st-256color", kCtrlShiftV},
    // Their default configurations: kitty_mod+v (kitty_mod is ctrl+shift), alacritty's Paste,
    // foot's clipboard-paste, WezTerm's and Ghostty's default key tables for Linux.
    TerminalClass{"kitty", kCtrlShiftV},
    TerminalClass{"alacritty", kCtrlShiftV},
    TerminalClass{"foot", kCtrlShiftV},
    TerminalClass{"footclient", kCtrlShiftV},
    TerminalClass{"org.wezfurlong.wezterm", kCtrlShiftV},
    TerminalClass{"wezterm", kCtrlShiftV},
    TerminalClass{"wezterm-gui", kCtrlShiftV},
    TerminalClass{"com.mitchellh.ghostty", kCtrlShiftV},
    TerminalClass{"ghostty", kCtrlShiftV},
    // Not terminals, but their Ctrl+V is no paste either: Emacs scrolls on it and yanks the
    // CLIPBOARD on C-y (select-enable-clipboard is on by default).
    TerminalClass{"emacs", kCtrlY, PasteConfirmation::kNever, false, true},
    // gvim's Ctrl+V inserts the next key literally in insert mode; Shift+Insert puts the "*
    // register (PRIMARY) before the cursor, in insert mode and normal mode alike.
    TerminalClass{"gvim", kShiftInsertPrimary, PasteConfirmation::kNever, false, true},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

const TerminalClass* row_named(std::string_view part) {
    if (part.empty()) return nullptr;
    const auto it = std::ranges::find(kTerminals, lower(part), &TerminalClass::name);
    return it == kTerminals.end() ? nullptr : &*it;
}

}  // namespace

std::span<const TerminalClass> terminal_classes() { return kTerminals; }

std::optional<Terminal> terminal_named(std::string_view instance, std::string_view class_name) {
    const TerminalClass* row = row_named(class_name);
    if (!row) row = row_named(instance);
    if (!row) return std::nullopt;
    return Terminal{std::string(row->name), row->paste_keys, row->confirms, row->watches_clipboard,
                    row->editor};
}

}  // namespace qv::platform
