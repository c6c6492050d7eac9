/*
 * Supplies a fixed table of sample prompts, built on the first call and shared by reference
 * afterwards. Titles, contents and tags are views of string literals, so they stay valid for the
 * whole run.
 */
#include "app/commands/sample_prompts.h"

namespace qv::commands {

const std::array<SamplePrompt, 3>& sample_prompts() {
    // A function-local static is initialized once, even with concurrent first calls. It is not
    // constexpr because each tags vector allocates its storage at run time.
    static const std::array<SamplePrompt, 3> samples{{
        {.title = "Writing Assistant",
         .category = "Writing",
         .tags = {"creative", "writing", "assistant", "content"},
         .content =
             "You are a creative writing assistant. Help me write engaging content by providing "
             "suggestions, improving clarity, and enhancing creativity."},
        {.title = "Code Reviewer",
         .category = "Programming",
         .tags = {"code", "review", "programming", "debugging", "best-practices"},
         .content =
             "You are an expert code reviewer. Analyze the following code for best practices, "
             "potential bugs, security issues, and suggest improvements."},
        {.title = "Email Composer",
         .category = "Communication",
         .tags = {"email", "professional", "business", "communication"},
         .content =
             "Help me compose a professional email. Make it clear, concise, and appropriate for "
             "business communication."},
    }};
    return samples;
}

}  // namespace qv::commands
