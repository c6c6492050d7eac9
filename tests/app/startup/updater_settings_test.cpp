/*
 * Checks how updater settings are put together from an application context and an executable path.
 * Both tests build the context with one helper and inspect the returned settings; the second also
 * sets environment variables around the call, which win over the configuration.
 */
#include "app/startup/updater_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace qv::startup {
namespace {

// `updater` becomes the "updater" entry of the plugin configuration; the version is fixed so that
// a test can find it again in the settings.
config::AppContext context_with(Json updater) {
    config::AppContext context;
    context.identity.version = "0.5.0";
    context.plugins = Json{{"updater", std::move(updater)}};
    return context;
}

TEST(UpdaterSettings, ComeFromTheConfigurationsUpdaterPlugin) {
    auto settings = updater_settings_from_context(
        context_with({{"dialog", false},
                      {"endpoints", {"https://a.example/latest.json", ""}},
                      {"pubkey", "KEY"}}),
        "/opt/quorvinel/quorvinel");
    // Two endpoints go in and one comes out: the empty string is dropped, the other kept as
    // written.
    EXPECT_EQ(settings.endpoints, (std::vector<std::string>{"https://a.example/latest.json"}));
    EXPECT_EQ(settings.pubkey, "KEY");
    EXPECT_EQ(settings.current_version, "0.5.0");
    EXPECT_EQ(settings.executable, "/opt/quorvinel/quorvinel");
    EXPECT_EQ(settings.ca_file, "");
    // An empty endpoint is no endpoint: the updater is not configured.
    EXPECT_TRUE(
        updater_settings_from_context(context_with({{"endpoints", {""}}}), "/q").endpoints.empty());
}

// The variables are unset straight after the call, before the checks, so later tests in this
// process don't see them.
TEST(UpdaterSettings, TestBuildsTakeTheEnvironmentsTestServerAndKey) {
#ifndef QV_UPDATER_ENV_SETTINGS
    GTEST_SKIP() << "built without QV_UPDATER_ENV_SETTINGS";
#endif
    ::setenv("QV_UPDATE_ENDPOINT", "https://127.0.0.1:1/latest.json", 1);
    ::setenv("QV_UPDATER_PUBKEY", "TESTKEY", 1);
    ::setenv("QV_UPDATE_CA_FILE", "/tmp/ca.pem", 1);
    auto settings = updater_settings_from_context(
        context_with({{"endpoints", {"https://a.example/latest.json"}}, {"pubkey", "KEY"}}), "/q");
    ::unsetenv("QV_UPDATE_ENDPOINT");
    ::unsetenv("QV_UPDATER_PUBKEY");
    ::unsetenv("QV_UPDATE_CA_FILE");
    EXPECT_EQ(settings.endpoints, (std::vector<std::string>{"https://127.0.0.1:1/latest.json"}));
    EXPECT_EQ(settings.pubkey, "TESTKEY");
    EXPECT_EQ(settings.ca_file, "/tmp/ca.pem");
}

}  // namespace
}  // namespace qv::startup
