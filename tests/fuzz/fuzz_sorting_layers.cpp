// A package's sorting-layer table: parse, then every lookup of what it
// holds answers consistently ("Default" always present, ranks in range).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/sorting_layers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    const auto text = cove::fuzz::AsText(data, size);
    std::string error;
    auto layers = cove::SortingLayers::Parse(text, &error);
    if (!layers) return 0;
    if (!layers->FindByName("Default")) std::abort();
    for (const cove::SortingLayer& l : layers->layers()) {
        int rank = layers->RankOf(l.id);
        if (rank < 0 || static_cast<size_t>(rank) >= layers->layers().size()) std::abort();
        if (layers->IdOf(l.name) != l.id) std::abort();
    }
    return 0;
}
