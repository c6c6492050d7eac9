#pragma once
// The updater's settings as the program has them: the compiled-in configuration's endpoints and
// public key (plugins.updater), the program's version and its installed executable. Test builds
// (QV_UPDATER_ENV_SETTINGS) also read QV_UPDATE_ENDPOINT, QV_UPDATER_PUBKEY and
// QV_UPDATE_CA_FILE from the environment, each replacing its setting when set; release builds
// never do.
#include <filesystem>

#include "config/app_context.h"
#include "updater/updater.h"

namespace qv::startup {

updater::Settings updater_settings_from_context(const config::AppContext& context,
                                                const std::filesystem::path& executable);

}  // namespace qv::startup
