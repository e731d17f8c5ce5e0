#pragma once
// Animation events into scripts: plain callbacks set by scripts, or the
// chunk AnimationFromCSharp("<text>") run in the environment.
#include <functional>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class AnimEvent : public Component {
    COVE_COMPONENT(AnimEvent)

public:
    std::function<void()> callBack;
    std::function<void(int)> callBackIndex;

    void EventCallBack();
    void EventCallBackByIndex(int index);
    void EventLuaCallBack(const std::optional<std::string>& str);
    // The same with the text followed by a space and the node's name.
    void EventLuaCallBackWithGoName(const std::optional<std::string>& str);

    // The chunk for an event text. The text is escaped, so that any text
    // (quotes, backslashes, line breaks) gives a valid chunk.
    static std::string ChunkFor(std::string_view text);

private:
    void RunChunk(const std::string& text);
};

}  // namespace cove
