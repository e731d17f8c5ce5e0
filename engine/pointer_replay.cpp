#include "engine/pointer_replay.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "base/console.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "files/file_utility.h"

namespace cove {

COVE_REGISTER_COMPONENT(PointerReplay) {}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The next space-separated word; removed from `s`.
std::string_view NextWord(std::string_view& s) {
    s = Trim(s);
    size_t end = s.find_first_of(" \t");
    std::string_view word = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view() : Trim(s.substr(end));
    return word;
}

template <typename N>
bool ParseNumber(std::string_view text, N& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

bool ParseKind(std::string_view word, PointerReplayEvent::Kind& kind) {
    using K = PointerReplayEvent::Kind;
    static const std::pair<std::string_view, K> kinds[] = {
        {"down", K::Down}, {"up", K::Up}, {"move", K::Move}, {"click", K::Click}};
    for (auto& [name, k] : kinds)
        if (word == name) return kind = k, true;
    return false;
}

const char* EventName(PointerReplayEvent::Kind kind) {
    switch (kind) {
        case PointerReplayEvent::Kind::Down:
            return "down";
        case PointerReplayEvent::Kind::Up:
            return "up";
        case PointerReplayEvent::Kind::Move:
            return "move";
        case PointerReplayEvent::Kind::Click:
            return "click";
    }
    return "?";
}

// The where of an event: two numbers, else a node.
void ParseTarget(std::string_view rest, PointerReplayEvent& e) {
    std::string_view copy = rest;
    float x = 0, y = 0;
    std::string_view a = NextWord(copy), b = NextWord(copy);
    if (copy.empty() && ParseNumber(a, x) && ParseNumber(b, y) && std::isfinite(x) && std::isfinite(y))
        e.position = Vec2{x, y};
    else
        e.node = std::string(rest);
}

}  // namespace

bool PointerReplay::Parse(std::string_view text, const std::string& sourceName,
                          std::vector<PointerReplayEvent>& events, std::string& error) {
    events.clear();
    int lineNumber = 0;
    int64_t lastFrame = 1;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        auto fail = [&](const std::string& fault) {
            error = Format("{0}:{1}: {2}", sourceName, lineNumber, fault);
            events.clear();
            return false;
        };
        PointerReplayEvent e;
        e.line = lineNumber;
        std::string_view frameWord = NextWord(line);
        if (!ParseNumber(frameWord, e.frame) || e.frame < 1)
            return fail("the frame must be a whole number from 1, not '" + std::string(frameWord) + "'");
        if (e.frame < lastFrame)
            return fail("frame " + std::to_string(e.frame) + " comes after a later frame");
        lastFrame = e.frame;
        std::string_view eventWord = NextWord(line);
        std::string_view kindWord = eventWord.substr(0, eventWord.find(':'));
        if (!ParseKind(kindWord, e.kind))
            return fail("unknown event '" + std::string(kindWord) + "' (down, up, move or click)");
        if (size_t colon = eventWord.find(':'); colon != std::string_view::npos)
            if (!ParseNumber(eventWord.substr(colon + 1), e.pointerId) || e.pointerId < 0)
                return fail("the pointer after ':' must be a whole number from 0");
        if (line.empty()) return fail("no position or node after '" + std::string(eventWord) + "'");
        ParseTarget(line, e);
        events.push_back(std::move(e));
    }
    return true;
}

bool PointerReplay::Install(Engine& engine, const std::string& file, std::string& error) {
    auto text = FileUtility::SafeReadAllBytes(file);
    if (!text) {
        error = "cannot read the replay file " + file;
        return false;
    }
    std::vector<PointerReplayEvent> parsed;
    if (!Parse(*text, file, parsed, error)) return false;
    Install(engine, std::move(parsed), file);
    return true;
}

PointerReplay* PointerReplay::Install(Engine& engine, std::vector<PointerReplayEvent> events,
                                      std::string sourceName) {
    Node* node = engine.CreateNode("PointerReplay");
    engine.KeepAcrossScenes(node);
    auto* replay = node->AddComponent<PointerReplay>();
    replay->events = std::move(events);
    replay->sourceName = std::move(sourceName);
    return replay;
}

void PointerReplay::LateUpdate() {
    Engine* engine = node()->engine();
    if (!engine) return;
    int64_t frame = engine->Time().frameCount;
    while (next_ < events.size() && events[next_].frame <= frame) {
        // Copied: a handler may destroy this replay.
        PointerReplayEvent e = events[next_++];
        Send(*engine, e);
        if (Destroyed()) return;
    }
}

void PointerReplay::Send(Engine& engine, const PointerReplayEvent& e) {
    EventSystem& events = engine.Events();
    std::optional<Vec2> at = e.position;
    if (!at) {
        Node* target = engine.FindNode(e.node);
        if (target) at = events.ScreenCentre(*target);
        if (!at) {
            Console::Error(
                Format("###### pointer replay: {0}:{1}: no active node '{2}' with a rectangle at frame {3}",
                       sourceName, e.line, e.node, engine.Time().frameCount));
            return;
        }
    }
    Console::Log(Format("****** pointer replay: {0} {1} at ({2}, {3})", EventName(e.kind),
                        e.node.empty() ? std::string("pointer ") + std::to_string(e.pointerId) : e.node,
                        at->x, at->y));
    switch (e.kind) {
        case PointerReplayEvent::Kind::Down:
            events.PointerDown(e.pointerId, *at);
            break;
        case PointerReplayEvent::Kind::Up:
            events.PointerUp(e.pointerId, *at);
            break;
        case PointerReplayEvent::Kind::Move:
            events.PointerMove(e.pointerId, *at);
            break;
        case PointerReplayEvent::Kind::Click:
            events.Click(e.pointerId, *at);
            break;
    }
}

}  // namespace cove
