#include "script/anim_event.h"

#include "base/console.h"
#include "base/format.h"
#include "core/log_man.h"
#include "script/lua_manager.h"

namespace cove {

COVE_REGISTER_COMPONENT(AnimEvent) {}

void AnimEvent::EventCallBack() {
    if (callBack) callBack();
}

void AnimEvent::EventCallBackByIndex(int index) {
    if (callBackIndex) callBackIndex(index);
}

std::string AnimEvent::ChunkFor(std::string_view text) {
    return Format("AnimationFromCSharp(\"{0}\")", EscapeLuaString(text));
}

void AnimEvent::RunChunk(const std::string& text) {
    LuaManager* manager = LuaManager::Instance();
    if (!manager) return;
    lua::CallResult r = manager->CallLuaDoString(ChunkFor(text));
    if (!r.ok) Console::Print(ConsoleMessageType::Exception, r.message, r.traceback);
}

void AnimEvent::EventLuaCallBack(const std::optional<std::string>& str) {
    if (!str || str->empty()) {
        LogMan::Warning("###### AnimEvent: " + name());
        return;
    }
    RunChunk(*str);
}

void AnimEvent::EventLuaCallBackWithGoName(const std::optional<std::string>& str) {
    if (!str || str->empty()) {
        LogMan::Warning("###### AnimEvent: " + name());
        return;
    }
    RunChunk(*str + " " + name());
}

}  // namespace cove
