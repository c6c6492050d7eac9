#include "app/commands/sample_prompts.h"

namespace qv::commands {

const std::array<SamplePrompt, 3>& sample_prompts() {
    static const std::array<SamplePrompt, 3> samples{{
        {"Writing Assistant",
         "Writing",
         {"creative", "writing", "assistant", "content"},
         "You are a creative writing assistant. Help me write engaging content by providing "
         "suggestions, improving clarity, and enhancing creativity."},
        {"Code Reviewer",
         "Programming",
         {"code", "review", "programming", "debugging", "best-practices"},
         "You are an expert code reviewer. Analyze the following code for best practices, "
         "potential bugs, security issues, and suggest improvements."},
        {"Email Composer",
         "Communication",
         {"email", "professional", "business", "communication"},
         "Help me compose a professional email. Make it clear, concise, and appropriate for "
         "business communication."},
    }};
    return samples;
}

}  // namespace qv::commands
