#pragma once
// The clipboard as the app's phone layer offers it (texts only).
//
// Current() is the installed backend, or nullptr when the app has none (then
// a copy does nothing). The desktop form copies to the desktop session's
// clipboard while a window is open and to a file in the app home otherwise
// (platform/desktop/file_clipboard.h).
#include <optional>
#include <string>

namespace cove {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // UTF-8 text; false (with a console error) when it could not be copied.
    virtual bool SetText(const std::string& text) = 0;
    // The clipboard's text; none when it holds none.
    virtual std::optional<std::string> GetText() = 0;

    // The installed backend (Services::Set<Clipboard>); nullptr without one.
    static Clipboard* Current();
};

// A clipboard of the desktop session (the window layer installs one while a
// window is open). Main thread.
class SessionClipboard {
public:
    virtual ~SessionClipboard() = default;
    virtual bool SetText(const std::string& text) = 0;
    virtual std::optional<std::string> GetText() = 0;
};
// The session clipboard installed (nullptr: none); returns the one it replaces.
SessionClipboard* SetSessionClipboard(SessionClipboard* clipboard);
SessionClipboard* CurrentSessionClipboard();

}  // namespace cove
