#pragma once
// An image that shows a nine-slice (bordered) picture partly filled, left
// to right or bottom to top, without squashing its borders: the cells are
// cut along the fill axis at the fill amount, the border cells' UVs cut with
// them, the centre stretched. It does so when the image is sliced, in
// m_SlicedClipMode, filled horizontally or vertically, and its sprite has a
// border with a share on both ends of the fill axis; otherwise it draws as
// any image.
#include "engine/reflection.h"
#include "engine/ui.h"

namespace cove {
namespace ExtendUI {

class ExtendImage : public Image {
    COVE_COMPONENT(ExtendImage)
public:
    bool m_SlicedClipMode = false;

protected:
    void PopulateMesh(VertexHelper& vh) override;

private:
    // The filled nine-slice; false when it does not apply (the plain mesh is drawn).
    bool PopulateClipped(VertexHelper& vh);
};

}  // namespace ExtendUI
}  // namespace cove
