// Config tables: the first byte chooses plain table text, as the loader
// parses it after decryption, or config-cipher text decrypted under a fixed
// key first, as a damaged download reaches the loader.
#include <cstdint>
#include <string>

#include "assets/data_config.h"
#include "core/aes.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void LoadAndQuery(std::string text) {
    cove::DataConfig table("fuzz/table.bytes");
    if (!table.LoadJsonByStr(std::move(text))) return;
    (void)table.GetJsonDatByID(1);
    (void)table.GetJsonDatByStrID("1");
    (void)table.GetJsonDataByIndex(0);
    if (auto row = table.GetJsonDataByIndex(0)) (void)row->Text("id");
    (void)table.GetJsonDataByCoulmnFiled("id", "1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    if (size == 0) return 0;
    const auto rest = cove::fuzz::AsText(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        LoadAndQuery(std::string(rest));
        return 0;
    }
    static cove::AES& cipher = []() -> cove::AES& {
        auto& aes = cove::AES::Instance();
        aes.SetEncryptKey(std::string(cove::fuzz::kTestKey16), false);
        return aes;
    }();
    if (auto plain = cipher.DecryptToStr(rest)) LoadAndQuery(std::move(*plain));
    return 0;
}
