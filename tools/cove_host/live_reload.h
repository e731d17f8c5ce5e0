#pragma once
// Takes rebuilt content into a running game (`cove run --watch` drives it
// through `cove-host --reload-commands`): each line on standard input is
//
//   update <content path> <built file>
//
// naming a file of the content build by its path in the hot-data folder
// ("LuaScripts/ui/title.lua.bytes", "Config/comm/greeting.bytes") and the
// built (encrypted) file to take. The file is copied into the device's
// hot-data folder, where the script loader and the table reader look, then
//
//   a script: its module is loaded again through the script host's reload
//             path and the forwarding of Update & co. is bound anew, so
//             changed globals take effect;
//   a table:  the game's global OnTableReload(name), when it defines one,
//             reads it again.
//
// One console line per reload ("cove-host: reloaded script ui.title"); a
// failing reload prints its error and leaves the game running as it was.
// Standard input is polled without blocking, once per frame.
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class LiveReload : public Component {
    COVE_COMPONENT(LiveReload)

public:
    // Carries out one command line; false (with a console line) when it fails.
    static bool Apply(const std::string& line);

protected:
    void Update() override;

private:
    std::string partial_;
    bool closed_ = false;
};

}  // namespace cove
