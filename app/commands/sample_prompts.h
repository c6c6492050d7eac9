#pragma once
// The three prompts that init_app puts into an empty library, in the order they are written.
#include <array>
#include <string_view>
#include <vector>

namespace qv::commands {

struct SamplePrompt {
    std::string_view title;
    std::string_view category;
    std::vector<std::string_view> tags;
    std::string_view content;
};

const std::array<SamplePrompt, 3>& sample_prompts();

}  // namespace qv::commands
