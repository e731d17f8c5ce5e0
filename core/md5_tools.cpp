#include "core/md5_tools.h"

#include <openssl/evp.h>

#include <filesystem>
#include <system_error>

#include "base/text_util.h"
#include "base/utf8.h"
#include "files/file_utility.h"

namespace cove {
namespace {

// Fetched once: the many small digests of packet signing would otherwise
// each pay for a provider lookup.
const EVP_MD* Md5() {
    static const EVP_MD* md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return fetched ? fetched : EVP_md5();
    }();
    return md;
}

}  // namespace

std::string MD5Tools::MD5Bytes(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, Md5(), nullptr) != 1) return {};
    return LowerHex(digest, length);
}

std::string MD5Tools::MD5String(std::string_view jsonData) {
    return MD5Bytes(utf8::ToAsciiLossy(jsonData));
}

std::string MD5Tools::NetMD5(std::string_view s) {
    return MD5Bytes(s);
}

std::string MD5Tools::MD5FromFile(std::string_view filePath) {
    if (filePath.empty()) return {};
    // Only an existing file has a digest; a folder is quietly none, as a
    // missing file is.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::string(filePath), ec)) return {};
    auto text = FileUtility::SafeReadAllText(filePath);
    return text ? MD5String(*text) : std::string();
}

}  // namespace cove
