#include <rapidjson/reader.h>

template <typename Stream, typename Handler>
bool Read(Stream& stream, Handler& handler) {
    rapidjson::Reader reader;
    auto* r = &reader;
    (void)r;
    return !reader.Parse<rapidjson::kParseStopWhenDoneFlag>(stream, handler).IsError();
}
