#include "platform/desktop/file_clipboard.h"

#include <fstream>
#include <sstream>

#include "base/console.h"
#include "platform/desktop/private_file.h"

namespace cove {

bool FileClipboard::SetText(const std::string& text) {
    if (SessionClipboard* session = CurrentSessionClipboard(); session && session->SetText(text)) return true;
    // A copied text may be a code or an address the player means to keep to themselves.
    if (desktop::WritePrivateFile(path_, text)) return true;
    Console::Error("###### clipboard: cannot write " + path_);
    return false;
}

std::optional<std::string> FileClipboard::GetText() {
    if (SessionClipboard* session = CurrentSessionClipboard())
        if (auto text = session->GetText()) return text;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace cove
