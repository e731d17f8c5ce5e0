// The key-value text of run settings, version lists and the storage index:
// parse, read back, serialise, reparse, and diff against the reparse.
#include <cstdint>
#include <string>

#include "core/kv_text_tool.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    const auto text = cove::fuzz::AsText(data, size);
    cove::KVTextTool table;
    table.ReadKVByText(text);
    std::vector<std::string> keys;
    table.GetKeys(&keys);
    for (const auto& key : keys) (void)table.ReadInt(key);
    cove::KVTextTool reparsed(table.GetPrettyText(false));
    (void)table.GetDiffValueList(reparsed);
    (void)reparsed.GetDiffValueList(table);
    return 0;
}
