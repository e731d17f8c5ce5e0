#pragma once
// Pictures that the app has downloaded into "<persistent data>/my_data/",
// loaded as textures or as sprites with full sprite settings, kept under
// text keys, and put into the children of a screen whose paths are the keys.
//
// A description is "|"-separated: type (0 texture, 1 sprite), file name,
// size (parsed, unused), and for sprites the rectangle "x,y,w,h", the pivot,
// pixels per unit, extrusion, mesh type, border "l,b,r,t" and the physics
// flag ("1"). A description too short for its type, a type other than 0 or
// 1, a key stored twice, a file name that leaves the folder (absolute, with a
// ".." step or a backslash), a missing file or undecodable bytes store
// nothing and give false.
#include <map>
#include <memory>
#include <string>

#include "engine/math.h"
#include "engine/texture.h"

namespace cove {

class Node;

// The sprite settings of a type-1 picture, beside the sprite itself.
struct SpriteSettings {
    float pixelsPerUnit = 100;
    unsigned extrude = 0;
    int meshType = 0;  // 0 full rectangle, 1 tight
    Vec4 border;       // left, bottom, right, top
    bool generateFallbackPhysicsShape = false;
};

struct ImageInf {
    int type = 0;  // 0 texture, 1 sprite
    std::shared_ptr<Texture> obj;
    std::shared_ptr<Sprite> obj2;  // none for type 0
    SpriteSettings settings;
};

// kept: scripts and the shell call it by this name
class ImageTookit {
public:
    // The game shell's splash pictures while it holds them (scripts reach
    // them as ImageTookit.Shell()); the shell sets and clears them.
    static ImageTookit* Shell();
    static void SetShell(std::weak_ptr<ImageTookit> images);

    bool LoadImageByStr(const std::string& key, const std::string& strFormat);
    // The stored picture, or none.
    const ImageInf* GetValue(const std::string& key) const;
    int GetCount() const { return static_cast<int>(m_Dict.size()); }
    // Drops every stored texture and sprite at once. One that a screen still
    // shows is released when the screen lets go of it, not destroyed under it.
    void Clear() { m_Dict.clear(); }
    // Type 0 pictures become the raw image's texture of the node at their
    // key's path below tGo, type 1 the image's sprite; missing nodes and
    // components are skipped.
    void UpdateUI(Node* tGo);

private:
    std::map<std::string, ImageInf> m_Dict;
};

}  // namespace cove
