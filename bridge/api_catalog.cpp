#include "bridge/api_catalog.h"

#include <atomic>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace cove::lua {

namespace {

std::atomic<bool> recording{false};

std::map<std::string, ApiClass>& Store() {
    static std::map<std::string, ApiClass> classes;
    return classes;
}

ApiClass& ClassNamed(const std::string& name) {
    ApiClass& cls = Store()[name];
    cls.name = name;
    return cls;
}

}  // namespace

void ApiCatalog::StartRecording() {
    recording = true;
}

void ApiCatalog::StopRecording() {
    recording = false;
}

bool ApiCatalog::Recording() {
    return recording.load(std::memory_order_relaxed);
}

void ApiCatalog::NoteClass(const std::string& name) {
    if (Recording()) ClassNamed(name);
}

void ApiCatalog::NoteBase(const std::string& name, const std::string& base) {
    if (Recording()) ClassNamed(name).base = base;
}

void ApiCatalog::NoteMember(const std::string& className, ApiMember member) {
    if (!Recording()) return;
    std::string name = member.name;
    ClassNamed(className).members[name] = std::move(member);
}

const std::map<std::string, ApiClass>& ApiCatalog::Classes() {
    return Store();
}

std::string ApiCatalog::ToJson() {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    w.StartObject();
    w.Key("classes");
    w.StartArray();
    for (const auto& [name, cls] : Store()) {
        w.StartObject();
        w.Key("name");
        w.String(name.c_str());
        w.Key("base");
        w.String(cls.base.c_str());
        w.Key("members");
        w.StartArray();
        for (const auto& [memberName, member] : cls.members) {
            w.StartObject();
            w.Key("name");
            w.String(memberName.c_str());
            w.Key("kind");
            w.String(member.kind.c_str());
            w.Key("args");
            w.StartArray();
            for (const std::string& arg : member.args) w.String(arg.c_str());
            w.EndArray();
            w.Key("type");
            w.String(member.type.c_str());
            w.Key("readOnly");
            w.Bool(member.readOnly);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace cove::lua
