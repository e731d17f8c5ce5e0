#pragma once
// A clip player with named states, played by name. Nothing is drawn: each
// state keeps its time, speed, length and whether it loops, and a playing
// state advances by the frame time. A state that does not loop stops at its
// length.
//
// In templates the clips are texts "name:length" or "name:length:loop":
//     { "type": "Animation", "fields": { "clips": ["idle:1.5:loop", "attack:0.6"], "clip": "idle" } }
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

struct AnimationState {
    std::string name;
    float length = 1;  // seconds
    float speed = 1;
    float time = 0;
    bool loop = false;
    bool playing = false;

    float normalizedTime() const { return length > 0 ? time / length : 0; }
};

class Animation : public Component {
    COVE_COMPONENT(Animation)
public:
    // In the animation's own order.
    std::vector<AnimationState> states;
    // The state played when the component starts (with playAutomatically).
    std::string clip;
    bool playAutomatically = true;

    // Adds or replaces a state.
    AnimationState& AddClip(std::string name, float length, bool loop = false);
    AnimationState* GetState(std::string_view name);
    const AnimationState* GetState(std::string_view name) const;
    // Plays the state from its start and stops the others; false (nothing
    // changes) when there is no such state. An empty name plays `clip`.
    bool Play(std::string_view name = {});
    void Stop();
    void Stop(std::string_view name);
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;

    // "name:length[:loop]" texts, as templates hold them.
    StringList ClipTexts() const;
    void SetClipTexts(const StringList& texts);

protected:
    void Start() override;
    void Update() override;
};

}  // namespace cove
