#pragma once
// A keyframed clip player with named states, played by name. Each state
// keeps its time, speed, length and whether it loops, and a playing state
// advances by the frame time. A state that does not loop stops at its
// length. A state's tracks are keyframed curves on transform properties of
// the animation's node or of nodes below it; after each advance (and on
// Sample) the playing states write their curves' values at their times.
//
// In templates the clips are texts "name:length" or "name:length:loop", and
// tracks "state|path|property|time:value,time:value,..." with straight lines
// between the keys (path "" is the animation's own node):
//     { "type": "Animation", "fields": { "clips": ["idle:1.5:loop", "attack:0.6"], "clip": "idle",
//       "tracks": ["attack|arm|localEulerAngles.z|0:0,0.3:90,0.6:0"] } }
//
// Track properties: localPosition.x/y/z, localEulerAngles.x/y/z, localScale.x/y/z.
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

// One keyframed property of one node.
struct AnimationTrack {
    std::string path;      // below the animation's node; "" for the node itself
    std::string property;  // "localPosition.x", ...
    AnimationCurve curve;  // value over the state's time
};

// Whether `property` names a property tracks can animate.
bool IsAnimatableProperty(std::string_view property);

struct AnimationState {
    std::string name;
    float length = 1;  // seconds
    float speed = 1;
    float time = 0;
    bool loop = false;
    bool playing = false;
    std::vector<AnimationTrack> tracks;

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

    // Adds a track to a state; false (nothing added) for an unknown state
    // or property.
    bool AddTrack(std::string_view state, std::string path, std::string property, AnimationCurve curve);
    // Writes every playing state's tracks at its current time.
    void Sample();
    // Writes one state's tracks at its current time, playing or not.
    void SampleState(const AnimationState& state);

    // "name:length[:loop]" texts, as templates hold them.
    StringList ClipTexts() const;
    void SetClipTexts(const StringList& texts);
    // "state|path|property|t:v,..." texts; keys that do not parse are left out.
    StringList TrackTexts() const;
    void SetTrackTexts(const StringList& texts);

protected:
    void Start() override;
    void Update() override;
};

}  // namespace cove
