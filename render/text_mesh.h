#pragma once
// Texts as meshes: laid out (render/text_layout.h) in the text's rectangle,
// one quad per glyph from the glyph atlas (four vertices, six indices, so a
// mesh effect sees six stream vertices per glyph), outline quads first when
// the text has an outline, corners coloured by the gradient when it has one.
#include <string>

#include "render/text_layout.h"

namespace cove {
class Text;
class VertexHelper;
}  // namespace cove

namespace cove::render {

// Installs the builder into the engine's texts (idempotent).
void InstallTextMeshes();

// The layout settings a Text component asks for, in its rectangle.
TextSettings SettingsOf(const Text& text, float width, float height);

// Builds `text`'s mesh (what the installed builder does).
void BuildTextMesh(const Text& text, VertexHelper& vh);

// Screen pixels per UI unit of the text being built, so that glyphs are
// rasterised at the size they show (the draw list sets it per text; 1 by
// default). Main thread.
void SetTextRasterScale(float pixelsPerUnit);

}  // namespace cove::render
