#include "core/console.h"
#include "hotupdate/file_utility.h"

namespace cove {

Task FileUtility::UnZip(std::string d, std::string path, UnZipCallback fun) {
    Console::Error("###### UnZip: not available yet");
    if (fun) fun(-1, 100, std::nullopt);
    co_return;
}

}  // namespace cove
