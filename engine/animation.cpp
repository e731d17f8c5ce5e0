#include "engine/animation.h"

#include <cmath>
#include <cstdlib>

#include "base/format.h"
#include "engine/engine.h"

namespace cove {

COVE_REGISTER_COMPONENT(Animation) {
    type.Property<StringList>(
            "clips", [](const Animation& a) { return a.ClipTexts(); },
            [](Animation& a, StringList texts) { a.SetClipTexts(texts); })
        .Field("clip", &Animation::clip)
        .Field("playAutomatically", &Animation::playAutomatically);
}

AnimationState& Animation::AddClip(std::string name, float length, bool loop) {
    AnimationState* state = GetState(name);
    if (!state) state = &states.emplace_back();
    *state = AnimationState{};
    state->name = std::move(name);
    state->length = std::isfinite(length) && length > 0 ? length : 0;
    state->loop = loop;
    return *state;
}

AnimationState* Animation::GetState(std::string_view name) {
    for (auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimationState* Animation::GetState(std::string_view name) const {
    return const_cast<Animation*>(this)->GetState(name);
}

bool Animation::Play(std::string_view name) {
    AnimationState* target = GetState(name.empty() ? std::string_view(clip) : name);
    if (!target) return false;
    for (auto& s : states) s.playing = false;
    target->time = 0;
    target->playing = true;
    return true;
}

void Animation::Stop() {
    for (auto& s : states) s.playing = false;
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = GetState(name)) s->playing = false;
}

bool Animation::IsPlaying(std::string_view name) const {
    const AnimationState* s = GetState(name);
    return s && s->playing;
}

bool Animation::isPlaying() const {
    for (auto& s : states)
        if (s.playing) return true;
    return false;
}

StringList Animation::ClipTexts() const {
    StringList out;
    for (auto& s : states) out.push_back(Format("{0}:{1}{2}", s.name, s.length, s.loop ? ":loop" : ""));
    return out;
}

void Animation::SetClipTexts(const StringList& texts) {
    states.clear();
    for (const std::string& text : texts) {
        size_t colon = text.find(':');
        std::string name = text.substr(0, colon);
        float length = 1;
        bool loop = false;
        if (colon != std::string::npos) {
            std::string rest = text.substr(colon + 1);
            length = std::strtof(rest.c_str(), nullptr);
            loop = rest.ends_with(":loop");
        }
        if (!name.empty()) AddClip(std::move(name), length, loop);
    }
}

void Animation::Start() {
    if (playAutomatically && !clip.empty()) Play(clip);
}

void Animation::Update() {
    double dt = node()->engine()->Time().deltaTime;
    for (auto& s : states) {
        if (!s.playing) continue;
        s.time += static_cast<float>(dt) * s.speed;
        if (!std::isfinite(s.time)) s.time = 0;  // a speed of inf or NaN
        if (s.loop) {
            if (s.length > 0 && s.time >= s.length) s.time = std::fmod(s.time, s.length);
        } else if (s.time >= s.length) {
            s.time = s.length;
            s.playing = false;
        }
    }
}

}  // namespace cove
