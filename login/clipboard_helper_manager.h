#pragma once
// Copies a text to the clipboard of the app's phone layer (Clipboard::Current());
// without one it does nothing.
#include <string>

namespace cove {

class ClipboardHelperManager {
public:
    // False when there is no clipboard or the copy failed.
    static bool Copy(const std::string& text);
};

}  // namespace cove
