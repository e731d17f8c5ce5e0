#include "login/clipboard_helper_manager.h"

#include "platform/clipboard.h"

namespace cove {

bool ClipboardHelperManager::Copy(const std::string& text) {
    Clipboard* clipboard = Clipboard::Current();
    return clipboard && clipboard->SetText(text);
}

}  // namespace cove
