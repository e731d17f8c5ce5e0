#include "tests/engine/probe.h"

namespace cove::test {

COVE_REGISTER_PROGRAM_COMPONENT(Probe) {
    type.Field("label", &Probe::label);
}

COVE_REGISTER_PROGRAM_COMPONENT(Holder) {
    type.Field("flag", &Holder::flag)
        .Field("count", &Holder::count)
        .Field("small", &Holder::small)
        .Field("ratio", &Holder::ratio)
        .Field("precise", &Holder::precise)
        .Field("text", &Holder::text)
        .Field("size", &Holder::size)
        .Field("offset", &Holder::offset)
        .Field("tint", &Holder::tint)
        .Field("area", &Holder::area)
        .Field("ids", &Holder::ids)
        .Field("names", &Holder::names)
        .Field("target", &Holder::target)
        .Field("peer", &Holder::peer);
}

COVE_REGISTER_PROGRAM_COMPONENT(Counter) {
    type.Field("updates", &Counter::updates);
}

}  // namespace cove::test
