#include "platform/fake/focus.h"

#include <utility>

namespace qv::platform {

void FakeFocus::add_window(NativeWindow window, NativeWindow top_level) {
    std::lock_guard lock(mutex_);
    windows_[window] = top_level == 0 ? window : top_level;
}

void FakeFocus::remove_window(NativeWindow window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

void FakeFocus::set_foreground(std::optional<NativeWindow> window) {
    std::lock_guard lock(mutex_);
    foreground_ = window;
}

std::optional<NativeWindow> FakeFocus::foreground_window() {
    std::lock_guard lock(mutex_);
    if (!foreground_) return std::nullopt;
    return top_level_of(*foreground_);
}

bool FakeFocus::is_same_window(NativeWindow a, NativeWindow b) {
    if (a == b) return true;
    std::lock_guard lock(mutex_);
    const auto top_a = top_level_of(a);
    const auto top_b = top_level_of(b);
    return top_a && top_b && *top_a == *top_b;
}

bool FakeFocus::window_exists(NativeWindow window) {
    std::lock_guard lock(mutex_);
    return window != 0 && windows_.contains(window);
}

void FakeFocus::refuse_activation(bool refused) {
    std::lock_guard lock(mutex_);
    refused_ = refused;
}

std::vector<NativeWindow> FakeFocus::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

bool FakeFocus::set_foreground_window(NativeWindow window) {
    std::lock_guard lock(mutex_);
    activations_.push_back(window);
    if (refused_ || window == 0 || !windows_.contains(window)) return false;
    foreground_ = window;
    return true;
}

std::optional<NativeWindow> FakeFocus::top_level_of(NativeWindow window) const {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

void FakeFocus::set_paste_key_program(NativeWindow window, std::optional<PasteKeyProgram> program) {
    std::lock_guard lock(mutex_);
    if (program) {
        paste_key_programs_.insert_or_assign(window, std::move(*program));
    } else {
        paste_key_programs_.erase(window);
    }
}

std::optional<PasteKeyProgram> FakeFocus::paste_key_program_of(NativeWindow window) {
    std::lock_guard lock(mutex_);
    const auto it = paste_key_programs_.find(window);
    if (it == paste_key_programs_.end()) return std::nullopt;
    return it->second;
}

}  // namespace qv::platform
