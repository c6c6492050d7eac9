/*
 * Routes a page call by name through a constant table, whose entries pair a command name with a
 * captureless function. That function lists the handler's arguments as small decoder objects, and
 * run turns them into values one by one before it calls the handler and sends the result as the
 * reply. Application objects such as the state and the desktop are fetched through the same
 * decoders as the page's own parameters. Entries marked as background are posted to an executor
 * first and continue on a thread of their own, so the invocation is moved along with them.
 */
#include "app/commands/dispatcher.h"

#include <fmt/format.h>

#include <array>
#include <asio/post.hpp>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

#include "app/commands/hotkey.h"
#include "app/commands/insertion.h"
#include "app/commands/params.h"
#include "app/commands/prompts.h"
#include "app/commands/registries.h"
#include "app/commands/reply.h"
#include "app/commands/settings.h"
#include "app/commands/updates.h"
#include "app/commands/versions.h"
#include "app/records/readers.h"
#include "app/windows/window_commands.h"

namespace qv::commands {
namespace {

// Decodes the parameters from the I-th on, then calls the handler with every decoded value. The
// first failure is replied and ends the call: nothing later is read and the handler never runs.
template <std::size_t I, typename Handler, typename Kinds, typename... Done>
void decode_then_call(const Call& call, const Handler& handler, const Kinds& kinds,
                      Done&&... done) {
    if constexpr (I == std::tuple_size_v<Kinds>) {
        send_reply(*call.invocation.responder, std::invoke(handler, std::forward<Done>(done)...));
    } else {
        // The decoded value lives in this stack frame while the deeper calls run, so the
        // references forwarded down stay valid until the handler has returned and the reply is
        // sent.
        auto value = std::get<I>(kinds).decode(call);
        if (!value) {
            call.invocation.responder->reject(Json(std::move(value.error())));
            return;
        }
        decode_then_call<I + 1>(call, handler, kinds, std::forward<Done>(done)...,
                                std::move(*value));
    }
}

// The decoders must be listed in the handler's own parameter order, since the values are passed by
// position. That order also decides which error is replied when several parameters are bad.
template <typename Handler, typename... Kinds>
void run(const Call& call, const Handler& handler, Kinds... kinds) {
    decode_then_call<0>(call, handler, std::tuple<Kinds...>(std::move(kinds)...));
}

// A plain function pointer is enough because the table's lambdas capture nothing; whatever varies
// from call to call arrives through Call.
struct Command {
    std::string_view name;
    void (*run)(const Call& call);
    // When true, dispatch_command posts the command to the background executor instead of running
    // it on the calling thread.
    bool background = false;
};

// These decoders carry no data of a particular call, so one constant object of each serves all
// table entries, also when calls overlap on several threads.
const SharedState kState;
const AppHandle kAppHandle{"appHandle"};
const AppHandle kApp{"app"};
const DesktopHandle kDesktop;
const SharedInserter kInserter;
const CallerOf kCaller;

// The update commands block on the network for as long as a check or a download takes; each call
// gets a thread of its own, so the runtime's few workers are never held by one.
template <typename Handler>
void run_on_own_thread(const Call& call, Handler handler) {
    // The invocation is moved into the thread and the desktop copied, because the Call and the
    // posted task that owns them are gone once this function returns. The application is captured
    // by reference only and has to outlive the thread.
    std::thread([&app = call.app, desktop = call.desktop, invocation = std::move(call.invocation),
                 handler]() mutable {
        // A new Call is built over the thread's own captures; the one passed in may no longer
        // exist here. The lambda is mutable because Call needs an invocation it can modify.
        run(Call{.app = app, .desktop = desktop, .invocation = invocation}, handler, kApp);
    }).detach();
}

// In registration order.
const std::array<Command, 37> kCommands{{
    {"init_app", [](const Call& c) { run(c, init_app, kState); }},
    {"list_prompts", [](const Call& c) { run(c, list_prompts, kState, kCaller); }},
    {"count_prompts", [](const Call& c) { run(c, count_prompts, kState); }},
    {"list_prompts_paginated",
     [](const Call& c) {
         run(c, list_prompts_paginated, OptionalCount{"limit"}, OptionalCount{"offset"}, kState);
     }},
    {"search_prompts", [](const Call& c) { run(c, search_prompts, Text{"query"}, kState); }},
    {"get_all_tags", [](const Call& c) { run(c, get_all_tags, kState, kCaller); }},
    {"get_all_categories", [](const Call& c) { run(c, get_all_categories, kState, kCaller); }},
    {"create_prompt",
     [](const Call& c) {
         run(c, create_prompt, Record<CreatePromptRequest>{"request", read_create_prompt_request},
             kState, kAppHandle);
     }},
    {"update_prompt",
     [](const Call& c) {
         // The id is decoded before the request, so when both are bad the page gets the error for
         // the id.
         run(c, update_prompt, Text{"id"},
             Record<UpdatePromptRequest>{"request", read_update_prompt_request}, kState,
             kAppHandle);
     }},
    {"delete_prompt", [](const Call& c) { run(c, delete_prompt, Text{"id"}, kState, kAppHandle); }},
    {"list_prompt_versions",
     [](const Call& c) { run(c, list_prompt_versions, Text{"promptId"}, kState); }},
    {"restore_prompt_version",
     [](const Call& c) {
         run(c, restore_prompt_version, Text{"promptId"}, VersionId{"versionId"}, kState,
             kAppHandle);
     }},
    {"delete_prompt_version",
     [](const Call& c) { run(c, delete_prompt_version, VersionId{"versionId"}, kState); }},
    {"toggle_favorite",
     [](const Call& c) { run(c, toggle_favorite, Text{"id"}, kState, kAppHandle); }},
    {"increment_usage_count",
     [](const Call& c) { run(c, increment_usage_count, Text{"id"}, kState); }},
    {"register_hotkey",
     [](const Call& c) { run(c, register_hotkey, kAppHandle, kState, kDesktop); }},
    {"unregister_hotkey", [](const Call& c) { run(c, unregister_hotkey, kState); }},
    {"get_current_hotkey", [](const Call& c) { run(c, get_current_hotkey, kState); }},
    {"register_hotkey_with_spec",
     [](const Call& c) {
         run(c, register_hotkey_with_spec, kAppHandle, kState,
             Record<HotkeySpec>{"spec", read_hotkey_spec}, kDesktop);
     }},
    {"insert_text",
     [](const Call& c) { run(c, insert_text, Text{"text"}, kState, kDesktop, kInserter); }},
    {"insert_and_hide",
     [](const Call& c) {
         // Both leading parameters are texts, so swapping them would still compile, but it would
         // insert the id and count the use under the prompt's text.
         run(c, insert_and_hide, Text{"id"}, Text{"text"}, kAppHandle, kState, kDesktop, kInserter);
     }},
    {"show_main_window", [](const Call& c) { run(c, windows::show_main_window, kAppHandle); }},
    {"show_palette", [](const Call& c) { run(c, windows::show_palette, kAppHandle, kDesktop); }},
    {"hide_palette", [](const Call& c) { run(c, windows::hide_palette, kAppHandle); }},
    {"reload_palette_prompts",
     [](const Call& c) { run(c, windows::reload_palette_prompts, kAppHandle); }},
    {"save_settings",
     [](const Call& c) {
         // Uses the same reader as register_hotkey_with_spec, but the page passes the record as
         // "hotkey" here and as "spec" there.
         run(c, save_settings, Record<HotkeySpec>{"hotkey", read_hotkey_spec}, kState);
     }},
    {"load_settings", [](const Call& c) { run(c, load_settings, kState); }},
    {"create_category", [](const Call& c) { run(c, create_category, Text{"name"}, kState); }},
    {"update_category",
     [](const Call& c) { run(c, update_category, Text{"oldName"}, Text{"newName"}, kState); }},
    {"delete_category", [](const Call& c) { run(c, delete_category, Text{"name"}, kState); }},
    {"create_tag", [](const Call& c) { run(c, create_tag, Text{"name"}, kState); }},
    {"update_tag",
     [](const Call& c) { run(c, update_tag, Text{"oldName"}, Text{"newName"}, kState); }},
    {"delete_tag", [](const Call& c) { run(c, delete_tag, Text{"name"}, kState); }},
    {"export_prompts_json", [](const Call& c) { run(c, export_prompts_json, kState); }},
    {"check_for_updates", [](const Call& c) { run_on_own_thread(c, check_for_updates); }, true},
    {"install_update", [](const Call& c) { run_on_own_thread(c, install_update); }, true},
    {"quit_app", [](const Call& c) { run(c, windows::quit_app, kApp); }},
}};

// Derived from kCommands, with its size taken from there too, so a new table entry appears here
// without a second list to maintain.
const std::array<std::string_view, kCommands.size()> kNames = [] {
    std::array<std::string_view, kCommands.size()> names;
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
    return names;
}();

// The pointer refers to an element of the constant table, so it stays valid after the search and
// can be carried into a posted task. An unknown name gives null.
const Command* find_command(std::string_view name) {
    for (const auto& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace

bool dispatch_command(shell::App& app, const platform::Desktop& desktop,
                      shell::Invocation& invocation, const asio::any_io_executor& background) {
    const Command* command = find_command(invocation.command);
    if (!command) return false;
    if (command->background) {
        // The capture moves the invocation out as the task is built, before post returns, so the
        // caller must not reply through it afterwards. The desktop is copied because the caller's
        // reference may end before the task runs.
        asio::post(background,
                   [&app, desktop, invocation = std::move(invocation), command]() mutable {
                       command->run(Call{.app = app, .desktop = desktop, .invocation = invocation});
                   });
        // True means that the name was recognised, not that the command succeeded or has finished.
        return true;
    }
    // This call ends before the function returns, so references to the caller's objects are enough
    // and nothing is copied or moved.
    command->run(Call{.app = app, .desktop = desktop, .invocation = invocation});
    return true;
}

// The returned handler owns its copies of the desktop and the executor, so it can be called long
// after this function has returned.
shell::CommandHandler command_handler(platform::Desktop desktop, asio::any_io_executor background) {
    return [desktop, background = std::move(background)](shell::App& app,
                                                         shell::Invocation& invocation) {
        return dispatch_command(app, desktop, invocation, background);
    };
}

std::span<const std::string_view> command_names() { return kNames; }

}  // namespace qv::commands
