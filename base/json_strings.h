#pragma once
// Reading a JSON text character by character without parsing it: which characters stand inside
// its strings, so that brackets, braces and commas there are not taken for structure.

namespace qv {

class JsonStrings {
  public:
    // Whether `c`, the text's next character, belongs to a string, its quotes included.
    bool inside(char c) {
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                in_string_ = false;
            }
            return true;
        }
        in_string_ = c == '"';
        return in_string_;
    }

  private:
    bool in_string_ = false;
    bool escaped_ = false;
};

}  // namespace qv
