#include "engine/animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/format.h"
#include "engine/engine.h"

namespace cove {

COVE_REGISTER_COMPONENT(Animation) {
    type.Property<StringList>(
            "clips", [](const Animation& a) { return a.ClipTexts(); },
            [](Animation& a, StringList texts) { a.SetClipTexts(texts); })
        .Property<StringList>(
            "tracks", [](const Animation& a) { return a.TrackTexts(); },
            [](Animation& a, StringList texts) { a.SetTrackTexts(texts); })
        .Field("clip", &Animation::clip)
        .Field("playAutomatically", &Animation::playAutomatically);
}

namespace {

// Which transform property and which of its axes a track writes.
struct PropertyTarget {
    enum Kind { Position, Euler, Scale } kind;
    int axis;
};

std::optional<PropertyTarget> ParseProperty(std::string_view property) {
    size_t dot = property.rfind('.');
    if (dot == std::string_view::npos || dot + 2 != property.size()) return std::nullopt;
    std::string_view base = property.substr(0, dot);
    char axisName = property[dot + 1];
    if (axisName < 'x' || axisName > 'z') return std::nullopt;
    int axis = axisName - 'x';
    if (base == "localPosition") return PropertyTarget{PropertyTarget::Position, axis};
    if (base == "localEulerAngles") return PropertyTarget{PropertyTarget::Euler, axis};
    if (base == "localScale") return PropertyTarget{PropertyTarget::Scale, axis};
    return std::nullopt;
}

void SetAxis(Vec3& v, int axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

void ApplyTrack(Node& node, const PropertyTarget& target, float value) {
    if (!std::isfinite(value)) return;
    switch (target.kind) {
        case PropertyTarget::Position: {
            Vec3 p = node.localPosition();
            SetAxis(p, target.axis, value);
            node.SetLocalPosition(p);
            break;
        }
        case PropertyTarget::Euler: {
            Vec3 e = node.localEulerAngles();
            SetAxis(e, target.axis, value);
            node.SetLocalEulerAngles(e);
            break;
        }
        case PropertyTarget::Scale: {
            Vec3 s = node.localScale();
            SetAxis(s, target.axis, value);
            node.SetLocalScale(s);
            break;
        }
    }
}

// Straight lines between the keys: each key's slopes are those of its
// neighbouring segments.
AnimationCurve Polyline(std::vector<Keyframe> keys) {
    std::sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        float dt = keys[i + 1].time - keys[i].time;
        float slope = dt > 0 ? (keys[i + 1].value - keys[i].value) / dt : 0;
        keys[i].outTangent = slope;
        keys[i + 1].inTangent = slope;
    }
    return AnimationCurve(std::move(keys));
}

std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

bool IsAnimatableProperty(std::string_view property) {
    return ParseProperty(property).has_value();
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

bool Animation::AddTrack(std::string_view stateName, std::string path, std::string property,
                         AnimationCurve curve) {
    AnimationState* state = GetState(stateName);
    if (!state || !IsAnimatableProperty(property)) return false;
    state->tracks.push_back({std::move(path), std::move(property), std::move(curve)});
    return true;
}

void Animation::SampleState(const AnimationState& state) {
    for (const AnimationTrack& track : state.tracks) {
        Node* target = track.path.empty() ? node() : node()->Find(track.path);
        auto property = ParseProperty(track.property);
        if (target && property) ApplyTrack(*target, *property, track.curve.Evaluate(state.time));
    }
}

void Animation::Sample() {
    for (const AnimationState& s : states)
        if (s.playing) SampleState(s);
}

StringList Animation::TrackTexts() const {
    StringList out;
    for (const AnimationState& s : states)
        for (const AnimationTrack& t : s.tracks) {
            std::string keys;
            for (const Keyframe& k : t.curve.keys())
                keys += Format("{0}{1}:{2}", keys.empty() ? "" : ",", k.time, k.value);
            out.push_back(Format("{0}|{1}|{2}|{3}", s.name, t.path, t.property, keys));
        }
    return out;
}

void Animation::SetTrackTexts(const StringList& texts) {
    for (AnimationState& s : states) s.tracks.clear();
    // A state named only by a track is made here (length 0); the clip texts
    // give it its length when they come later.
    for (const std::string& text : texts) {
        std::vector<std::string> parts = SplitOn(text, '|');
        if (parts.size() != 4) continue;
        std::vector<Keyframe> keys;
        for (const std::string& pair : SplitOn(parts[3], ',')) {
            size_t colon = pair.find(':');
            if (colon == std::string::npos) continue;
            char* end = nullptr;
            float time = std::strtof(pair.c_str(), &end);
            if (end != pair.c_str() + colon) continue;
            const char* valueText = pair.c_str() + colon + 1;
            float value = std::strtof(valueText, &end);
            if (end == valueText || *end != '\0' || !std::isfinite(time) || !std::isfinite(value)) continue;
            keys.push_back({time, value});
        }
        if (!IsAnimatableProperty(parts[2])) continue;
        if (!GetState(parts[0])) AddClip(parts[0], 0);
        AddTrack(parts[0], parts[1], parts[2], Polyline(std::move(keys)));
    }
}

StringList Animation::ClipTexts() const {
    StringList out;
    for (auto& s : states) out.push_back(Format("{0}:{1}{2}", s.name, s.length, s.loop ? ":loop" : ""));
    return out;
}

void Animation::SetClipTexts(const StringList& texts) {
    // Tracks already set stay with the states of the same name, whichever
    // of the two a template lists first.
    std::vector<AnimationState> old = std::move(states);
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
        if (name.empty()) continue;
        AnimationState& state = AddClip(name, length, loop);
        for (AnimationState& before : old)
            if (before.name == name) state.tracks = std::move(before.tracks);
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
        bool ended = false;
        if (s.loop) {
            if (s.length > 0 && s.time >= s.length) s.time = std::fmod(s.time, s.length);
        } else if (s.time >= s.length) {
            s.time = s.length;
            ended = true;
        }
        SampleState(s);  // a state that ends leaves its last pose
        if (ended) s.playing = false;
    }
}

}  // namespace cove
