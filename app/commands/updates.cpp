#include "app/commands/updates.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "base/log.h"
#include "base/time_text.h"

namespace qv::commands {
namespace {

constexpr auto kCheckDeadline = std::chrono::seconds(8);

UpdateInfo update_info(const updater::Update& update) {
    return UpdateInfo{.version = update.version,
                      .body = update.notes,
                      // The page shows the date as "2025-06-30 23:59:58.25 +02:00:00".
                      .date = update.pub_date
                                  ? std::optional(to_offset_display_text(*update.pub_date))
                                  : std::nullopt};
}

// Without registered settings the updater has no endpoint: "Updater does not have any endpoints
// set.".
std::expected<updater::Updater, std::string> make_updater(shell::App& app) {
    auto settings = app.state<updater::Settings>();
    return updater::Updater::create(settings ? *settings : updater::Settings{});
}

}  // namespace

Result<std::optional<UpdateInfo>> check_for_updates(shell::App& app) {
    auto updater = make_updater(app);
    if (!updater) {
        log::info("Updater not configured: {}", updater.error());
        return std::optional<UpdateInfo>();
    }
    // The check runs on a thread of its own, so that the deadline can abandon it; it is then told
    // to stop and ends on its own within about a second.
    using Checked = std::expected<std::optional<updater::Update>, std::string>;
    auto stop = std::make_shared<std::stop_source>();
    auto done = std::make_shared<std::promise<Checked>>();
    auto checked = done->get_future();
    std::thread([updater = std::move(*updater), stop, done] {
        done->set_value(updater.check(stop->get_token()));
    }).detach();
    if (checked.wait_for(kCheckDeadline) != std::future_status::ready) {
        stop->request_stop();
        log::info("Update check timed out after 8s");
        return std::unexpected("Update check timed out");
    }
    auto result = checked.get();
    if (!result) {
        log::info("Update check failed: {}", result.error());
        return std::unexpected("Update check failed: " + result.error());
    }
    if (!*result) return std::optional<UpdateInfo>();
    return std::optional(update_info(**result));
}

Result<void> install_update(shell::App& app) {
    auto updater = make_updater(app);
    if (!updater) return std::unexpected(std::move(updater.error()));
    // One deadline for the whole install, so that the page always gets an answer.
    const auto deadline = std::chrono::steady_clock::now() + updater->settings().install_time_limit;
    auto update = updater->check({}, deadline);
    if (!update) return std::unexpected(std::move(update.error()));
    if (!*update) return {};
    auto installed = updater->download_and_install(**update, {}, {}, {}, deadline);
    if (!installed) return std::unexpected(std::move(installed.error()));
    auto restarted = app.restart(updater->settings().executable);
    // Reached only when the new program could not be started; the installed file stays.
    return std::unexpected(std::move(restarted.error()));
}

}  // namespace qv::commands
