/*
 * Fills updater::Settings from the context and the "updater" plugin entry, leaving a field at its
 * default when its key is absent or has another JSON type.
 */
#include "app/startup/updater_settings.h"

#include <cstdlib>

namespace qv::startup {

updater::Settings updater_settings_from_context(const config::AppContext& context,
                                                const std::filesystem::path& executable) {
    updater::Settings settings;
    settings.current_version = context.identity.version;
    settings.executable = executable;
    if (auto updater = context.plugins.find("updater");
        updater != context.plugins.end() && updater->is_object()) {
        if (auto endpoints = updater->find("endpoints");
            endpoints != updater->end() && endpoints->is_array()) {
            // Entries that are empty or not strings are skipped and the rest keep their order:
            // ["a", "", 5, "b"] gives "a", "b".
            for (const auto& endpoint : *endpoints) {
                if (endpoint.is_string() && !endpoint.get<std::string>().empty())
                    settings.endpoints.push_back(endpoint.get<std::string>());
            }
        }
        if (auto pubkey = updater->find("pubkey"); pubkey != updater->end() && pubkey->is_string())
            settings.pubkey = pubkey->get<std::string>();
    }
#ifdef QV_UPDATER_ENV_SETTINGS
    if (const char* endpoint = std::getenv("QV_UPDATE_ENDPOINT")) {
        // The variable replaces the whole configured list instead of adding to it; set but empty,
        // it leaves no endpoints.
        settings.endpoints.clear();
        if (*endpoint) settings.endpoints.emplace_back(endpoint);
    }
    if (const char* pubkey = std::getenv("QV_UPDATER_PUBKEY")) settings.pubkey = pubkey;
    if (const char* ca_file = std::getenv("QV_UPDATE_CA_FILE")) settings.ca_file = ca_file;
#endif
    return settings;
}

}  // namespace qv::startup
