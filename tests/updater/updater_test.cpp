/*
 * Drives the updater against a loopback HTTPS server, from reading the manifest to replacing the
 * installed program. A typical test publishes a manifest and a package, calls offered to run the
 * check, then passes the resulting update to an install. Because the two steps make separate
 * requests, a test can change the server's answer between them. The failing installs compare the
 * exact error and then confirm that the program's bytes are unchanged and that its folder holds no
 * extra file.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "updater/package_file.h"
#include "updater/update_fixture.h"

namespace qv::updater {
namespace {

using qv::testing::kEndlessBytes;
using qv::testing::read_text;
using qv::testing::SignedAs;
using qv::testing::TestResponse;

class UpdaterTest : public ::testing::Test, protected qv::testing::UpdateFixture {
  protected:
    // Builds a new updater from the current settings on each call, so a check and the install
    // after it share only the Update value passed between them. Throwing on refused settings ends
    // the test at that point.
    Updater updater() {
        auto made = Updater::create(settings());
        if (!made) throw std::runtime_error(made.error());
        return *made;
    }

    std::expected<void, std::string> install(const Update& update) {
        return updater().download_and_install(update, {}, {});
    }

    // The result has two layers: the outer one says whether the check worked, the inner one
    // whether it found something newer. Both must hold a value before the double dereference, so
    // publish a newer version before calling this.
    Update offered() {
        auto checked = updater().check();
        if (!checked || !*checked) throw std::runtime_error("no update offered");
        return **checked;
    }

    void expect_program_unchanged() {
        EXPECT_EQ(read_text(installed), kOldProgram);
        EXPECT_EQ(files_in_install_folder(), 1u);  // no download left behind
    }
};

TEST_F(UpdaterTest, OffersOnlyANewerReleaseWithWhatTheManifestSays) {
    // A pre-release is offered here because 0.6.0-beta.1 still ranks above the installed 0.5.0.
    publish(manifest("0.6.0-beta.1", signature(kNewProgram)));
    auto update = offered();
    EXPECT_EQ(update.version, "0.6.0-beta.1");
    EXPECT_EQ(update.notes, "Faster search");
    EXPECT_EQ(update.pub_date, (PublishTime{2025, 6, 30, 23, 59, 58, 250'000'000, 7200}));
    EXPECT_EQ(update.url, server.url("/package"));

    // None of these ranks above 0.5.0: build metadata leaves the rank equal, and a release
    // candidate comes before its release. The check itself must succeed with an empty inner value,
    // as being up to date is not an error.
    for (const char* not_newer : {"0.5.0", "0.5.0+rebuild", "0.5.0-rc.1", "0.4.9"}) {
        publish(manifest(not_newer, signature(kNewProgram)));
        auto checked = updater().check();
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_FALSE(*checked) << not_newer;
    }

    // Only the required keys are present. The signature is a four-character placeholder, and the
    // update is offered all the same, so the check does not verify signatures; that is left to the
    // install.
    Json bare = {{"version", "0.5.1"},
                 {"platforms",
                  {{std::string(this_platform()),
                    {{"url", server.url("/package")}, {"signature", "c2ln"}}}}}};
    publish(bare);
    auto update_without = offered();
    EXPECT_EQ(update_without.notes, std::nullopt);
    EXPECT_EQ(update_without.pub_date, std::nullopt);
}

TEST_F(UpdaterTest, AManifestThatCannotBeUsedFailsTheCheckByName) {
    auto good = manifest("0.6.0", "c2ln");
    // Both helpers change a fresh copy of the good manifest, so each case has exactly one thing
    // wrong and none affects the next.
    auto with = [&](const char* key, Json value) {
        Json changed = good;
        changed[key] = std::move(value);
        return changed.dump();
    };
    auto platform_with = [&](const char* key, Json value) {
        Json changed = good;
        changed["platforms"][std::string(this_platform())][key] = std::move(value);
        return changed.dump();
    };
    Json elsewhere = good;
    // The entry itself stays valid and only its platform name differs, so the error has to come
    // from the platform lookup.
    elsewhere["platforms"] = {{"plan9-mips", good["platforms"][std::string(this_platform())]}};
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The number 1e400 is too large for a double and counts as invalid JSON. The oversized body is
    // one byte over the limit, 1048577 bytes of spaces, and must be reported as too large rather
    // than as bad JSON. A null signature is reported just like a missing one.
    const Case cases[] = {
        {500, "oops", "Update manifest request failed with status: 500"},
        {200, "{\"version\": ", "The update manifest is not valid: it is not JSON."},
        {200, "[1]", "The update manifest is not valid: it is not a JSON object."},
        {200, R"({"version": "0.6.0", "size": 1e400})",
         "The update manifest is not valid: it is not JSON."},
        {200, std::string(kMaxManifestBytes + 1, ' '),
         server.url("/latest.json") + " is larger than 1048576 bytes."},
        {200, with("version", 6),
         "The update manifest is not valid: \"version\" is missing or not a string."},
        {200, with("version", "six"),
         "The update manifest is not valid: \"version\" six is not a semantic version."},
        {200, with("notes", 1), "The update manifest is not valid: \"notes\" is not a string."},
        {200, with("pub_date", "yesterday"),
         "The update manifest is not valid: \"pub_date\" yesterday is not an RFC 3339 date-time."},
        {200, platform_with("url", "http://127.0.0.1/package"),
         "The update manifest is not valid: the package address http://127.0.0.1/package is not "
         "https."},
        {200, platform_with("signature", nullptr),
         "The update manifest is not valid: the entry for " + std::string(this_platform()) +
             " has no \"signature\"."},
        {200, elsewhere.dump(),
         "The update manifest offers 0.6.0 but no package for " + std::string(this_platform()) +
             "."},
    };
    for (const auto& c : cases) {
        server.set("/latest.json", {c.status, c.body});
        auto checked = updater().check();
        ASSERT_FALSE(checked) << c.body;
        EXPECT_EQ(checked.error(), c.error);
    }
}

TEST_F(UpdaterTest, OnlyAServerTheTrustedCaVouchesForIsBelieved) {
    publish(manifest("0.6.0", signature(kNewProgram)));
    auto untrusting = settings();
    untrusting.ca_file.clear();  // the system's authorities know nothing of the test CA
    auto checked = Updater::create(untrusting)->check();
    ASSERT_FALSE(checked);
    // Only the start is compared, as the rest of the message is the reason the transfer failed and
    // is not fixed by this test.
    EXPECT_TRUE(
        checked.error().starts_with("The request for " + server.url("/latest.json") + " failed: "))
        << checked.error();
}

TEST_F(UpdaterTest, SettingsThatCannotWorkAreRefused) {
    // Each block starts from working settings and spoils one field, so the refusal can be traced
    // to that field. Updater::create refuses before any request is made.
    auto none = settings();
    none.endpoints.clear();
    EXPECT_EQ(Updater::create(none).error(), "Updater does not have any endpoints set.");
    auto plain = settings();
    plain.endpoints = {"http://127.0.0.1/latest.json"};
    EXPECT_EQ(Updater::create(plain).error(),
              "The update endpoint http://127.0.0.1/latest.json is not an https address.");
    auto keyless = settings();
    keyless.pubkey = "";
    EXPECT_TRUE(Updater::create(keyless).error().starts_with("The updater's public key is not"));
}

TEST_F(UpdaterTest, AGoodPackageReplacesTheProgramInOneRename) {
    publish(manifest("0.6.0", signature(kNewProgram)));
    std::size_t received = 0;
    bool done = false;
    // The first callback receives the size of each chunk, not a running total, so the sum must
    // equal the package size checked below.
    auto installed_now = updater().download_and_install(
        offered(), [&](std::size_t chunk) { received += chunk; }, [&] { done = true; });
    ASSERT_TRUE(installed_now) << installed_now.error();
    EXPECT_EQ(read_text(installed), kNewProgram);
    EXPECT_EQ(received, std::string(kNewProgram).size());
    EXPECT_TRUE(done);
    // The server sends only bytes, without a file mode, so the installer has to make the new file
    // executable itself.
    EXPECT_EQ(::access(installed.c_str(), X_OK), 0);
    EXPECT_EQ(files_in_install_folder(), 1u);
    auto requests = server.requests();
    // The download must be the last request of the run. This is an assertion because the header
    // check below means nothing for another request.
    ASSERT_EQ(requests.back().path, "/package");
    EXPECT_EQ(requests.back().headers["accept"], "application/octet-stream");
}

TEST_F(UpdaterTest, LegacySignaturesInstallToo) {
    publish(manifest("0.6.0", signature(kNewProgram, {.legacy = true})));
    ASSERT_TRUE(install(offered()));
    EXPECT_EQ(read_text(installed), kNewProgram);
}

TEST_F(UpdaterTest, AFailedDownloadOrSignatureLeavesTheProgramAsItWas) {
    auto other = config::generate_minisign_key_pair();
    const std::string platform(this_platform());
    // Signed and served bytes are separate fields so that a case can make them disagree. An empty
    // `as` keeps the defaults, 0.6.0 for this platform, which match the manifest published in the
    // loop.
    struct Case {
        const char* name;
        int status;
        std::string signed_bytes, served_bytes;
        const config::MinisignKeyPair* signer;
        SignedAs as;
        std::string error;
    };
    // The last three cases have a valid signature over the right bytes, so only the comparison of
    // the trusted comment with the offer can stop them. "0.6" must not pass for 0.6.0, which rules
    // out a prefix match. In the 404 case the signature is good as well, and the status alone has
    // to fail it.
    const Case cases[] = {
        {"404",
         404,
         kNewProgram,
         kNewProgram,
         &key,
         {},
         "Download request failed with status: 404"},
        {"another key",
         200,
         kNewProgram,
         kNewProgram,
         &other,
         {},
         "The update package was signed with another key (key id " +
             updater::key_id_text(other.key_id) + ", expected " + updater::key_id_text(key.key_id) +
             ")."},
        {"changed bytes",
         200,
         kNewProgram,
         std::string(kNewProgram) + "rm -rf ~\n",
         &key,
         {},
         "The update package's signature does not match its contents."},
        // An older release, soundly signed, offered under a newer version number.
        {"replayed release",
         200,
         kNewProgram,
         kNewProgram,
         &key,
         {.version = "0.4.0"},
         "The update package is signed as 0.4.0 for " + platform +
             ", not as the offered 0.6.0 "
             "for " +
             platform + "."},
        {"another platform",
         200,
         kNewProgram,
         kNewProgram,
         &key,
         {.target = "linux-aarch64"},
         "The update package is signed as 0.6.0 for linux-aarch64, not as the offered 0.6.0 for " +
             platform + "."},
        {"a prefix of the version",
         200,
         kNewProgram,
         kNewProgram,
         &key,
         {.version = "0.6"},
         "The update package is signed as 0.6 for " + platform + ", not as the offered 0.6.0 for " +
             platform + "."},
    };
    for (const auto& c : cases) {
        // The status and the served bytes apply to the package only; the manifest is sent with
        // status 200, so offered succeeds and the failure falls in the install.
        publish(manifest("0.6.0", signature(c.signed_bytes, *c.signer, c.as)), c.status,
                c.served_bytes);
        auto result = install(offered());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        expect_program_unchanged();
    }
}

TEST_F(UpdaterTest, ASignatureThatNamesNoReleaseIsRefused) {
    auto file = temp / "to-sign";
    qv::testing::write_text(file, kNewProgram);
    // The second comment lacks a target. The third names the right version first and then a second
    // one, so taking the first match would wrongly accept it.
    const std::string comments[] = {
        "",  // the signer's own default: timestamp and file name only
        "version:0.6.0",
        "version:0.6.0\ttarget:" + std::string(this_platform()) + "\tversion:0.4.0",
    };
    for (const auto& comment : comments) {
        // Signs directly because the fixture's signature helper always writes a complete release
        // comment, and these cases need an incomplete or ambiguous one.
        auto text = config::sign_file(key.secret_key_file(), file, {.trusted_comment = comment});
        ASSERT_TRUE(text) << text.error();
        publish(manifest("0.6.0", qv::testing::base64_text(*text)));
        auto result = install(offered());
        ASSERT_FALSE(result) << comment;
        EXPECT_EQ(result.error(),
                  "The update package's signature names no single version and target, so it "
                  "cannot be the offered 0.6.0 for " +
                      std::string(this_platform()) + ".")
            << comment;
        expect_program_unchanged();
    }
}

TEST_F(UpdaterTest, AnErrorPageIsReadOnlyAsFarAsItsStart) {
    // A server that answers an error with a body without end.
    const TestResponse endless{.status = 500, .body = std::string(1024, 'x'), .endless = true};
    server.set("/latest.json", endless);
    auto checked = updater().check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Update manifest request failed with status: 500");
    // The body never ends by itself, so a count well below kEndlessBytes shows that the client
    // stopped reading early.
    EXPECT_LT(server.body_bytes_sent(), kEndlessBytes / 4);

    publish(manifest("0.6.0", signature(kNewProgram)));
    // The update has to be fetched while the manifest is still good; only the package address
    // turns into the endless error afterwards.
    auto update = offered();
    server.set("/package", endless);
    auto result = install(update);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Download request failed with status: 500");
    EXPECT_LT(server.body_bytes_sent(), kEndlessBytes / 4);
    expect_program_unchanged();
}

TEST_F(UpdaterTest, ADeadlineEndsATricklingCheckOrDownload) {
    // One byte every 50 ms: well above the transfer's low-speed floor, and 10 s for the body.
    const TestResponse trickling{.body = std::string(200, ' '),
                                 .trickle = std::chrono::milliseconds(50)};
    using std::chrono::steady_clock;
    server.set("/latest.json", trickling);
    // At one byte every 50 ms, about 20 of the 200 bytes can arrive before the one-second
    // deadline, so the transfer is still running when it strikes.
    auto checked = updater().check({}, steady_clock::now() + std::chrono::seconds(1));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), kPastDeadline);

    publish(manifest("0.6.0", signature(kNewProgram)));
    auto update = offered();
    // The body is 27 bytes of program and 200 of padding, over 11 seconds at this pace. The
    // deadline therefore falls in the middle of the download, with a partial file that must be
    // cleaned up.
    server.set("/package", {.body = std::string(kNewProgram) + std::string(200, '#'),
                            .trickle = std::chrono::milliseconds(50)});
    auto result = updater().download_and_install(update, {}, {}, {},
                                                 steady_clock::now() + std::chrono::seconds(1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kPastDeadline);
    expect_program_unchanged();

    // A deadline already reached at the call must give the same error as one that passes during
    // the transfer.
    auto late = updater().download_and_install(update, {}, {}, {}, steady_clock::now());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), kPastDeadline);
    expect_program_unchanged();
}

TEST_F(UpdaterTest, PackagesOfDeadInstallsAreRemovedBeforeTheDownload) {
    const auto folder = installed.parent_path();
    // What killed installs leave: nobody holds their lock any more.
    qv::testing::write_text(folder / ".quorvinel.update-Ab3dE9", "half a program");
    qv::testing::write_text(folder / ".quorvinel.update-zz0000", "");
    // Another copy of the program, still downloading, holds its file's lock.
    const auto live = folder / ".quorvinel.update-L1ve00";
    qv::testing::write_text(live, "being written");
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock ties the lock to this open file description, so another open of the same file
    // conflicts with it even within one process. That lets the test stand in for a second running
    // copy.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Not a package name: left alone.
    qv::testing::write_text(folder / ".quorvinel.update-notes.txt", "mine");

    publish(manifest("0.6.0", signature(kNewProgram)));
    // The result is kept and asserted only after the descriptor is closed, so a failed assertion
    // cannot return with the lock still held. The install itself has to run while the lock is
    // held.
    auto installed_now = install(offered());
    ::close(held);
    ASSERT_TRUE(installed_now) << installed_now.error();
    EXPECT_EQ(read_text(installed), kNewProgram);
    EXPECT_FALSE(std::filesystem::exists(folder / ".quorvinel.update-Ab3dE9"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".quorvinel.update-zz0000"));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(folder / ".quorvinel.update-notes.txt"));
    // The three are the new program, the locked package and the notes file.
    EXPECT_EQ(files_in_install_folder(), 3u);

    // The held file goes once its install is gone, with no download at all.
    remove_dead_packages(installed);
    EXPECT_FALSE(std::filesystem::exists(live));
}

TEST_F(UpdaterTest, AFolderThatCannotBeWrittenGivesAClearErrorBeforeAnyDownload) {
    publish(manifest("0.6.0", signature(kNewProgram)));
    auto update = offered();
    // Counted after the check, so any further request can only come from the install attempt.
    std::size_t requests_before = server.requests().size();
    // Root writes anywhere, so the attempt runs in a child that gave up root.
    std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
    // With mode 0755, a child running as user 65534 can enter both folders but cannot create files
    // in them.
    std::filesystem::permissions(installed.parent_path(), std::filesystem::perms(0755));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sends its result through the pipe because a test failure recorded in its own copy
    // of memory would not reach the parent. Leaving through _exit skips the fixture's destructors,
    // which belong to the parent.
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string error = "could not give up root";
        // The group has to be dropped first: once setuid has given up root, setgid to another
        // group is no longer permitted.
        if (::getuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            auto result = install(update);
            error = result ? "installed" : result.error();
        }
        (void)!::write(pipe_fds[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string error;
    char buffer[512];
    // The loop ends at end of file, which comes only when every copy of the write end is closed;
    // that is why the parent closes its own copy first.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, got);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(error, "Cannot write the update into the program's folder " +
                         installed.parent_path().string() + ": Permission denied.");
    expect_program_unchanged();
    // The server runs in the parent, so a request made by the child would raise this count.
    EXPECT_EQ(server.requests().size(), requests_before);
}

TEST_F(UpdaterTest, AStoppedCheckEndsPromptly) {
    server.hang(true);
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    auto checked = updater().check(stop.get_token());
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable thread terminates the process.
    stopper.join();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "The request for " + server.url("/latest.json") + " was stopped.");
}

}  // namespace
}  // namespace qv::updater
