#pragma once
// Runs the qv-call executable on a library in a temporary folder, feeding it input lines and
// collecting what it writes.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/db/db_test_support.h"
#include "base/json.h"
#include "temp_folder.h"

namespace qv::tools::testing {

struct Outcome {
    int status = -1;
    std::vector<std::string> out;  // standard output, one entry per line
    std::string err;
};

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QvCall {
  public:
    std::filesystem::path db_path() const { return dir_ / "prompts.db"; }
    const qv::testing::TempFolder& dir() const { return dir_; }

    // `options` are the arguments after the program name.
    Outcome run_with(const std::string& options, const std::string& input) const {
        std::ofstream(dir_ / "in.txt", std::ios::binary) << input;
        std::string command = std::string(QV_CALL_PATH) + " " + options + " < " +
                              quoted(dir_ / "in.txt") + " > " + quoted(dir_ / "out.txt") + " 2> " +
                              quoted(dir_ / "err.txt");
        int raw = std::system(command.c_str());
        Outcome run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::istringstream out(read_file(dir_ / "out.txt"));
        for (std::string line; std::getline(out, line);) run.out.push_back(line);
        run.err = read_file(dir_ / "err.txt");
        return run;
    }

    Outcome run(const std::string& input, const std::string& windows = "") const {
        std::string options = "--db " + quoted(db_path());
        if (!windows.empty()) options += " --windows " + windows;
        return run_with(options, input);
    }

  private:
    qv::testing::TempFolder dir_;
};

// Each "@reply" line in order, as {"ok": value} or {"err": rejection}.
inline std::vector<Json> replies(const Outcome& run) {
    std::vector<Json> found;
    for (const auto& line : run.out) {
        if (line.starts_with("@reply ok ")) {
            found.push_back({{"ok", Json::parse(line.substr(10))}});
        } else if (line.starts_with("@reply err ")) {
            found.push_back({{"err", Json::parse(line.substr(11))}});
        }
    }
    return found;
}

}  // namespace qv::tools::testing
