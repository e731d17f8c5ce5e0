#include <rapidjson/document.h>

// doc.Parse(text) in a comment is not a call.
void Load(const char* text, char* buffer) {
    rapidjson::Document doc;
    rapidjson::Document other;
    doc.Parse(text);
    other.Parse<rapidjson::kParseIterativeFlag>(text);
    other.ParseInsitu<rapidjson::kParseStopWhenDoneFlag>(buffer);
}
