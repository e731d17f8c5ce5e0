#pragma once
// The tutorial's highlight grid: cells, each named by its id in decimal,
// that fade in and out at given positions on a canvas. The grid's camera
// renders the canvas into a texture that the tutorial scene uses as a mask:
// at its first frame the block makes m_Camera draw into m_RenderTexture and,
// when the grid canvas is still an overlay, ties the canvas to that camera
// (Canvas::ScreenSpaceCamera), so the grid leaves the screen for the texture.
// The grid canvas should be a root canvas (nested ones go where their root
// goes).
// Scripts describe the wanted cells in one call (SetGrids); cells no longer
// wanted fade out and are removed when the fade ends.
//
// A cell shown again while it fades out stops fading out and fades back in:
// the old fade no longer destroys it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/scene_2d.h"
#include "engine/texture.h"
#include "engine/ui.h"

namespace cove {

class Tween;

class TutorialBlock : public Component {
    COVE_COMPONENT(TutorialBlock)
public:
    static constexpr double kFadeSeconds = 0.4;

    Ref<Camera> m_Camera;
    // The grid canvas; its children are the cells.
    Ref<Canvas> m_Canvas;
    // The sprite of one cell (templates name it by m_SpGridPath).
    std::shared_ptr<Sprite> m_SpGrid;
    std::string m_SpGridPath;
    // What m_Camera renders into; templates give its size (a render
    // texture of that size is made when the block awakes without one).
    std::shared_ptr<Texture> m_RenderTexture;
    Vec2 m_RenderTextureSize;
    // A sprite renderer of the tutorial scene; the grid does not use it.
    Ref<SpriteRenderer> m_SpRender;

    // Entries are [id, show, x, y]; id and show are truncated, show 0 hides.
    // None removes every cell at once; an empty list changes nothing; cells
    // whose ids are not listed fade out.
    void SetGrids(const std::optional<std::vector<std::vector<float>>>& list);
    // Shows (creating and fading in a missing cell) or fades out and removes one cell.
    void DoShowHide(int id, bool isHide, float x, float y);

protected:
    void Awake() override;
    void Start() override;

private:
    Node* Cell(int id) const;
    Node* CreateCell(int id);
    // Whether `cell` fades out now (an entry left by a node destroyed
    // otherwise is dropped, so a new node at its address starts clean).
    bool FadingOut(const Node* cell);

    // The fade-out of each cell that has one running; a cell is destroyed
    // only by the fade recorded here.
    struct FadeOut {
        Ref<Node> cell;
        std::shared_ptr<Tween> fade;
    };
    std::map<const Node*, FadeOut> fadingOut_;
};

}  // namespace cove
