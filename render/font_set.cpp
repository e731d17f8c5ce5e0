/*
 * Turns a range of code points into positioned glyphs from a chain of font files. Load opens each
 * file with FreeType, for character lookup, line metrics and rasterising, and again with HarfBuzz
 * for shaping, and keeps both handles in one chain entry. Shape asks FaceFor which entry covers a
 * character, cuts the range where the answer changes and shapes each run with that entry's
 * HarfBuzz font. Until a Load succeeds, Shape gives no glyphs and Metrics only an estimate.
 */
#include "render/font_set.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdlib>
#include <filesystem>

namespace cove::render {

struct FontSet::Impl {
    // Plain handles with no destructor, so the copy push_back makes in Load frees nothing; Clear
    // releases them.
    struct Face {
        std::string file;
        FT_Face ft = nullptr;
        hb_face_t* hbFace = nullptr;
        hb_font_t* hbFont = nullptr;
    };
    FT_Library library = nullptr;
    std::vector<Face> faces;

    // Faces go before the library: FT_Done_FreeType destroys the faces still open, which would
    // leave Clear with dead handles.
    ~Impl() { Clear(); if (library) FT_Done_FreeType(library); }
    void Clear() {
        for (Face& f : faces) {
            if (f.hbFont) hb_font_destroy(f.hbFont);
            if (f.hbFace) hb_face_destroy(f.hbFace);
            if (f.ft) FT_Done_Face(f.ft);
        }
        faces.clear();
    }
};

FontSet::FontSet() : impl_(std::make_unique<Impl>()) {
    FT_Init_FreeType(&impl_->library);
}

FontSet::~FontSet() = default;

std::vector<std::string> FontSet::DefaultFiles() {
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
}

FontSet& FontSet::Default() {
    // Never deleted, so it stays usable while other statics are destroyed at exit. A failed load
    // leaves the chain empty.
    static FontSet* fonts = [] {
        auto* f = new FontSet();
        std::string error;
        f->Load(DefaultFiles(), &error);
        return f;
    }();
    return *fonts;
}

bool FontSet::Load(const std::vector<std::string>& files, std::string* error) {
    impl_->Clear();
    if (!impl_->library) {
        if (error) *error = "FreeType did not start";
        return false;
    }
    for (const std::string& file : files) {
        Impl::Face face;
        face.file = file;
        if (FT_New_Face(impl_->library, file.c_str(), 0, &face.ft) != 0) {
            if (error) *error = "cannot read the font " + file;
            // All or nothing: the faces opened before the failing one are released too.
            impl_->Clear();
            return false;
        }
        hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
        face.hbFace = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        face.hbFont = hb_font_create(face.hbFace);
        impl_->faces.push_back(face);
    }
    return !impl_->faces.empty();
}

size_t FontSet::faceCount() const {
    return impl_->faces.size();
}

int FontSet::FaceFor(char32_t c) const {
    for (size_t i = 0; i < impl_->faces.size(); ++i)
        if (FT_Get_Char_Index(impl_->faces[i].ft, c) != 0) return static_cast<int>(i);
    return 0;
}

std::vector<ShapedGlyph> FontSet::Shape(const std::u32string& text, size_t begin, size_t end,
                                        int pixelSize) const {
    std::vector<ShapedGlyph> out;
    if (impl_->faces.empty() || begin >= end) return out;
    hb_buffer_t* buffer = hb_buffer_create();
    size_t runStart = begin;
    while (runStart < end) {
        int face = FaceFor(text[runStart]);
        size_t runEnd = runStart + 1;
        // Spaces and controls stay with the run around them.
        while (runEnd < end && (text[runEnd] == U' ' || FaceFor(text[runEnd]) == face)) ++runEnd;
        hb_buffer_reset(buffer);
        // The whole text goes in with the run as a window, so clusters count from the start of
        // `text`, not of the run.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                            static_cast<unsigned>(runStart), static_cast<int>(runEnd - runStart));
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_font_t* font = impl_->faces[static_cast<size_t>(face)].hbFont;
        // 64 units to the pixel, undone by the divisions below: at 20 pixels the scale is 1280,
        // and an advance of 704 comes out as 11 pixels. The font is shared between calls, so each
        // run sets its scale.
        hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i)
            out.push_back({face, info[i].codepoint, info[i].cluster, pos[i].x_advance / 64.0f,
                           pos[i].x_offset / 64.0f, pos[i].y_offset / 64.0f});
        runStart = runEnd;
    }
    hb_buffer_destroy(buffer);
    return out;
}

FontMetrics FontSet::Metrics(int pixelSize) const {
    if (impl_->faces.empty()) return {pixelSize * 0.8f, pixelSize * 0.2f, static_cast<float>(pixelSize)};
    FT_Face ft = impl_->faces[0].ft;
    float unitsPerEm = ft->units_per_EM > 0 ? static_cast<float>(ft->units_per_EM) : 2048.0f;
    float scale = static_cast<float>(pixelSize) / unitsPerEm;
    FontMetrics m;
    m.ascender = static_cast<float>(ft->ascender) * scale;
    // FreeType gives the descender as negative below the baseline, hence the sign: -512 of 2048
    // units at 32 pixels becomes 8.
    m.descender = static_cast<float>(-ft->descender) * scale;
    m.lineHeight = static_cast<float>(ft->height) * scale;
    return m;
}

// The handle stays owned by the chain and is dead after the next Load.
void* FontSet::FreeTypeFace(int face) const {
    return face >= 0 && static_cast<size_t>(face) < impl_->faces.size() ? impl_->faces[static_cast<size_t>(face)].ft
                                                                        : nullptr;
}

void* FontSet::FreeTypeLibrary() const {
    return impl_->library;
}

}  // namespace cove::render
