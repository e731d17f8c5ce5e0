#include <rapidjson/document.h>

void Load(const char* text, char* buffer) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text);
    doc.ParseInsitu<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(buffer);
}

// A static Parse of another class is no JSON parse.
struct Url {
    static Url Parse(const char*) { return {}; }
};
Url u = Url::Parse("x");
