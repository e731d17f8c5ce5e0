// Save data read back from the device and the save upload's reply. The first
// byte chooses the input: the index file as stored, an index plaintext sealed
// (with or without its digest line) so the key-value body is reached, a slot
// file named by a valid index, or the upload's reply text.
#include <cstdint>
#include <string>

#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "core/storage_manager.h"
#include "files/file_utility.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

cove::StorageManager& Storage() {
    static cove::StorageManager& storage = []() -> cove::StorageManager& {
        cove::Rijndael::Instance().SetEncryptKey(std::string(cove::fuzz::kTestKey16));
        auto& manager = cove::StorageManager::Instance();
        manager.SetScriptRunner([](const std::string&) {});
        return manager;
    }();
    return storage;
}

std::string Sealed(std::string_view plain) {
    return cove::Rijndael::Instance().EncryptBase64(plain).value_or(std::string());
}

void WriteIndex(const std::string& dir, std::string_view fileText) {
    cove::FileUtility::SafeWriteAllText(dir + "info.bytes", fileText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    if (size == 0) return 0;
    auto& storage = Storage();
    cove::fuzz::ResetScratchDir();
    const std::string dir = cove::fuzz::ScratchDir() + "/GameData/";
    cove::FileUtility::CheckDirAndCreateWhenNeeded(dir);
    storage.SetPath_GameData(dir);
    const auto rest = cove::fuzz::AsText(data + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            WriteIndex(dir, rest);
            break;
        case 1:
            WriteIndex(dir, Sealed(rest));
            break;
        case 2:
            WriteIndex(dir, Sealed(cove::MD5Tools::MD5String(rest) + "\n" + std::string(rest)));
            break;
        case 3: {
            const std::string body = "save = 1\nsave_last = 1\n";
            WriteIndex(dir, Sealed(cove::MD5Tools::MD5String(body) + "\n" + body));
            cove::FileUtility::SafeWriteAllText(dir + "save_1.bytes", rest);
            break;
        }
        default:
            storage.OnSaveReply(cove::StorageManager::kStateFinished, std::string(rest));
            return 0;
    }
    storage.InitF();
    (void)storage.LoadGameDataSafe("save");
    (void)storage.GetStringF("save");
    return 0;
}
