/*
 * Plays a draw list through OpenGL ES into offscreen targets and reads the pictures back. Execute
 * first frees what belongs to vanished textures, readies the screen and the list's own targets and
 * uploads all vertices and indices at once, then runs the commands in order. Programs, textures
 * and render texture pictures are made when a command first needs them and cached in Impl, whose
 * `bound` tells the helpers which target is being drawn into. Pictures are stored bottom-up with
 * premultiplied alpha: TextureFor converts on upload, and ReadTarget turns the rows back over.
 */
#include "render/gles_backend.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "base/console.h"
#include "render/builtin_shaders.h"
#include "render/gl_context.h"

namespace cove::render {

namespace {

// A linked program with its uniform locations; id 0 marks one that could not be built, kept so
// that it is not tried again.
struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> uniforms;
    // Looks a name up in GL once and remembers the answer. A name the shader lacks is remembered
    // as -1, which the glUniform calls silently ignore, so callers may set uniforms a shader does
    // not use.
    GLint Uniform(const std::string& name) {
        auto it = uniforms.find(name);
        if (it != uniforms.end()) return it->second;
        GLint at = glGetUniformLocation(id, name.c_str());
        uniforms.emplace(name, at);
        return at;
    }
};

// The uploaded copy of a CPU texture. `version` is the texture's version at upload, and `owner`
// does not keep the texture alive: its expiry is the sign to free the copy.
struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    std::weak_ptr<Texture> owner;
};

// A framebuffer with its colour texture and stencil buffer. Copies share the same GL names and
// nothing is freed automatically, so one copy at a time counts as the owner.
struct Target {
    GLuint fbo = 0, color = 0, stencil = 0;
    int width = 0, height = 0;
    bool bilinear = true;
};

// The picture of a render texture: a target that lives as long as its texture.
struct TextureTarget {
    Target target;
    std::weak_ptr<Texture> owner;
};

// Returns 0 with the driver's message in `log` on failure; on success `log` is left as it was.
GLuint Compile(GLenum kind, const std::string& source, std::string& log) {
    GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[1024] = {};
        glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
        log = buffer;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Accepts a half-made target and resets it to zeros, so a second call does nothing.
void DeleteTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.stencil) glDeleteRenderbuffers(1, &t.stencil);
    t = {};
}

// Leaves the new framebuffer and texture bound, so callers must bind their own target afterwards.
// The picture's contents are undefined until it is cleared or drawn over. On false the names
// already made stay in `t` for DeleteTarget.
bool MakeTarget(Target& t, int w, int h, bool bilinear) {
    t.width = w;
    t.height = h;
    t.bilinear = bilinear;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLint filter = bilinear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, t.stencil);
    // Eight stencil bits hold the mask levels, one per nesting depth; depth itself is not used
    // here.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.stencil);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Reads the target into `bottomUp`, the caller's scratch buffer whose memory is reused, and
// returns a copy with the top row first. Colours come back as stored, premultiplied. The target's
// framebuffer stays bound.
ReadBackImage ReadTarget(const Target& t, std::vector<uint8_t>& bottomUp) {
    ReadBackImage image;
    image.width = t.width;
    image.height = t.height;
    size_t row = static_cast<size_t>(t.width) * 4;
    bottomUp.resize(row * static_cast<size_t>(t.height));
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    // GL's first row is the bottom one: with a height of 4, output row 0 is copied from row 3.
    for (int y = 0; y < t.height; ++y)
        std::copy_n(&bottomUp[static_cast<size_t>(t.height - 1 - y) * row], row,
                    &image.rgba[static_cast<size_t>(y) * row]);
    return image;
}

}  // namespace

struct GlesBackend::Impl {
    std::map<std::tuple<std::string, int, bool>, Program> programs;  // (shader, pass, mask variant)
    std::map<std::string, bool> failed;                       // shaders that did not compile, reported once
    // Keyed by address, which a later texture may reuse; the entry's `owner` tells whether the
    // address still means the same texture.
    std::unordered_map<const Texture*, GpuTexture> textures;
    // One opaque white texel for draws without a usable texture: multiplying by it changes
    // nothing.
    GLuint white = 0;
    GLuint transparent = 0;  // what a draw samples from the target it draws into
    GLuint vao = 0, vbo = 0, ibo = 0, quadVbo = 0;
    Target screen;
    std::vector<Target> frameTargets;             // this list's targets, by id - 1
    std::multimap<std::pair<int, int>, Target> pool;  // targets kept for the next frames
    // TargetOf hands out pointers into this map, and `bound` may be one. They survive later
    // insertions, since unordered_map does not move its elements, but not an erase.
    std::unordered_map<const Texture*, TextureTarget> textureTargets;  // render textures' pictures
    // Set again at the start of each Execute, before any command reads it.
    Target* bound = nullptr;                                           // the target drawn into now
    bool drawing = true;  // false after a SetTarget to a target that cannot be had: its draws are dropped
    const std::string defaultShader = BuiltinShaders::kUiDefault;
    std::vector<uint8_t> readBuffer;  // bottom-up rows of the last read-back

    // `mask`: the variant that discards transparent pixels, for shaping the stencil.
    Program* ProgramFor(const std::string& shader, int pass, bool mask = false) {
        // The mask variant is a program of its own, so one shader pass can take two entries.
        auto key = std::make_tuple(shader, pass, mask);
        // A stored id of 0 is an earlier failure: the answer is nullptr at once, without compiling
        // again.
        if (auto it = programs.find(key); it != programs.end()) return it->second.id ? &it->second : nullptr;
        // A built-in shader wins over a registered one of the same name.
        std::vector<Shader::Pass> passes = BuiltinShaderPasses(shader);
        if (passes.empty())
            if (auto s = ShaderRegistry::Find(shader)) passes = s->passes;
        Program program;
        if (pass >= 0 && static_cast<size_t>(pass) < passes.size()) {
            std::string log;
            GLuint vs = Compile(GL_VERTEX_SHADER, passes[static_cast<size_t>(pass)].vertexSource, log);
            std::string fragment = passes[static_cast<size_t>(pass)].fragmentSource;
            if (mask) {
                // GLSL ES wants the #version directive first, so the define goes in after the
                // first line, or at the end when the source has just one line.
                size_t line = fragment.find('\n');
                fragment.insert(line == std::string::npos ? fragment.size() : line + 1, "#define COVE_MASK 1\n");
            }
            GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment, log) : 0;
            if (vs && fs) {
                program.id = glCreateProgram();
                glAttachShader(program.id, vs);
                glAttachShader(program.id, fs);
                // Locations take effect at link time, so they are bound before glLinkProgram.
                // Fixed numbers let Attributes set up the vertex layout once for every program.
                glBindAttribLocation(program.id, 0, "aPos");
                glBindAttribLocation(program.id, 1, "aUV");
                glBindAttribLocation(program.id, 2, "aColor");
                glLinkProgram(program.id);
                GLint ok = 0;
                glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
                if (!ok) {
                    char buffer[1024] = {};
                    glGetProgramInfoLog(program.id, sizeof buffer, nullptr, buffer);
                    log = buffer;
                    glDeleteProgram(program.id);
                    program.id = 0;
                }
            }
            // The program keeps its attached shaders alive; deleting them here means they go when
            // the program does.
            if (vs) glDeleteShader(vs);
            if (fs) glDeleteShader(fs);
            // One message per shader name, however many of its passes or variants fail.
            if (!program.id && !failed[shader]) {
                failed[shader] = true;
                Console::Error("shader " + shader + " pass " + std::to_string(pass) + " does not compile: " + log);
            }
        } else if (!failed[shader]) {
            failed[shader] = true;
            Console::Error("shader " + shader + " has no pass " + std::to_string(pass));
        }
        // Failures are stored as well. The returned pointer stays good because std::map does not
        // move its elements.
        auto& stored = programs[key] = std::move(program);
        return stored.id ? &stored : nullptr;
    }

    GLuint TextureFor(const std::shared_ptr<Texture>& texture) {
        if (!texture || texture->width() <= 0 || texture->height() <= 0) return white;
        if (texture->isRenderTexture()) {
            // May create the picture, which changes the scissor, colour mask and texture binding;
            // the Draw case therefore calls TextureFor before it sets those.
            Target* t = TargetOf(texture);
            // Sampling the picture being drawn has no defined result in GL.
            return !t ? white : t == bound ? transparent : t->color;
        }
        GpuTexture& gpu = textures[texture.get()];
        // An unchanged version means the uploaded pixels are current, so a static texture costs
        // one upload.
        if (gpu.id && gpu.version == texture->version() && !gpu.owner.expired()) return gpu.id;
        // The owner is gone but its address is in use again: the old GL texture is dropped and the
        // new one starts afresh.
        if (gpu.id && gpu.owner.expired()) {
            glDeleteTextures(1, &gpu.id);
            gpu.id = 0;
        }
        bool fresh = gpu.id == 0;
        if (fresh) glGenTextures(1, &gpu.id);
        gpu.version = texture->version();
        gpu.owner = texture;
        int w = texture->width(), h = texture->height();
        size_t row = static_cast<size_t>(w) * 4;
        const auto& src = texture->pixels();
        std::vector<uint8_t> up(src.size());
        // Rows are turned over so that v = 0 is the bottom of the picture, as in the targets drawn
        // by GL.
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = &src[static_cast<size_t>(h - 1 - y) * row];
            uint8_t* d = &up[static_cast<size_t>(y) * row];
            for (size_t x = 0; x < row; x += 4) {
                unsigned a = s[x + 3];
                // Premultiplies with rounding, as the blend function in Execute expects: 3 at
                // alpha 128 is (384 + 127) / 255 = 2, where plain division would give 1. Fully
                // transparent texels become 0, so linear filtering does not bleed their hidden
                // colour into the edges.
                d[x] = static_cast<uint8_t>((s[x] * a + 127) / 255);
                d[x + 1] = static_cast<uint8_t>((s[x + 1] * a + 127) / 255);
                d[x + 2] = static_cast<uint8_t>((s[x + 2] * a + 127) / 255);
                d[x + 3] = static_cast<uint8_t>(a);
            }
        }
        glBindTexture(GL_TEXTURE_2D, gpu.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (fresh) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
        }
        return gpu.id;
    }

    // Frees the textures and render textures' pictures whose engine object is gone.
    void CollectTextures() {
        // erase returns the next entry, so the iterator moves on only when nothing was removed.
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.owner.expired()) {
                if (it->second.id) glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textureTargets.begin(); it != textureTargets.end();) {
            if (it->second.owner.expired()) {
                DeleteTarget(it->second.target);
                it = textureTargets.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The picture of a render texture, made (transparent) on first need;
    // nullptr when GL cannot make one.
    Target* TargetOf(const std::shared_ptr<Texture>& texture) {
        // Makes an empty entry for a texture seen for the first time; its fbo of 0 means no
        // picture yet.
        TextureTarget& entry = textureTargets[texture.get()];
        // An entry left by a texture gone since belongs to another texture at the same address.
        if (entry.target.fbo && entry.owner.lock() != texture) DeleteTarget(entry.target);
        if (entry.target.fbo) return &entry.target;
        entry.owner = texture;
        if (!MakeTarget(entry.target, texture->width(), texture->height(), true)) {
            DeleteTarget(entry.target);
            Console::Error("render texture " + texture->name() + " cannot be drawn into");
            return nullptr;
        }
        // glClear obeys the scissor and the write masks, so what an earlier command left is lifted
        // first. The clear gives the new picture defined contents, stencil included.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // MakeTarget left the new framebuffer bound. When the picture is made in the middle of a
        // draw that samples it, drawing must go back to the target in use.
        if (bound) BindTarget(bound);
        return &entry.target;
    }

    // Id 0 is the screen and id n is frameTargets[n - 1]; an id out of range gives nullptr. The
    // pointers hold until the next PrepareTargets.
    Target* TargetById(int id) {
        if (id == 0) return &screen;
        return id >= 1 && static_cast<size_t>(id) <= frameTargets.size() ? &frameTargets[static_cast<size_t>(id) - 1]
                                                                        : nullptr;
    }

    // A null target changes nothing: the previous one stays bound, and `drawing` is what keeps
    // draws out of it.
    void BindTarget(Target* t) {
        if (!t) return;
        bound = t;
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        glViewport(0, 0, t->width, t->height);
    }
    void Bind(int id) { BindTarget(TargetById(id)); }

    // Runs before any command, since it rebuilds frameTargets and may leave another framebuffer
    // bound; Execute binds the screen right after it.
    void PrepareTargets(const DrawList& list) {
        if (screen.width != list.width || screen.height != list.height) {
            DeleteTarget(screen);
            MakeTarget(screen, list.width, list.height, true);
        }
        // Last list's targets go back to the pool before this list picks its own, so frames with
        // the same sizes allocate nothing new.
        for (Target& t : frameTargets) pool.emplace(std::make_pair(t.width, t.height), t);
        frameTargets.clear();
        for (const RenderTargetDesc& d : list.targets) {
            Target t;
            auto it = pool.find({d.width, d.height});
            if (it != pool.end()) {
                // A reused target still shows its earlier picture until the list clears or covers
                // it. Taking it out of the pool keeps two ids of one list from sharing it.
                t = it->second;
                pool.erase(it);
            } else {
                MakeTarget(t, std::max(1, d.width), std::max(1, d.height), d.bilinear);
            }
            frameTargets.push_back(t);
        }
    }

    // Needs `p` in use and the destination already bound, because uTargetSize is taken from
    // `bound`.
    void SetUniforms(Program& p, const Material* m, GLuint texture, int texW, int texH, float time) {
        auto [tw, th] = std::pair<int, int>{std::max(texW, 1), std::max(texH, 1)};
        glUniform2f(p.Uniform("uTargetSize"), static_cast<float>(bound->width),
                    static_cast<float>(bound->height));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(p.Uniform("_MainTex"), 0);
        // Size and its inverse: a 256 by 128 texture gives (1/256, 1/128, 256, 128). The sizes
        // were raised to at least 1, so nothing divides by zero.
        glUniform4f(p.Uniform("_MainTex_TexelSize"), 1.0f / static_cast<float>(tw), 1.0f / static_cast<float>(th),
                    static_cast<float>(tw), static_cast<float>(th));
        glUniform1f(p.Uniform("_Time"), time);
        if (!m) return;
        // Set after the built-in values, so a material float named _Time replaces the frame's
        // time.
        for (const auto& [name, v] : m->floats()) glUniform1f(p.Uniform(name), v);
        // Int properties reach shaders as floats (GLSL ES shaders here take floats).
        for (const auto& [name, v] : m->ints()) glUniform1f(p.Uniform(name), static_cast<float>(v));
        for (const auto& [name, c] : m->colors()) glUniform4f(p.Uniform(name), c.r, c.g, c.b, c.a);
    }
};

GlesBackend::GlesBackend() : impl_(std::make_unique<Impl>()) {}

// Returns nullptr, with MakeCurrent's reason in `error`, when there is no context. Targets and
// programs are left to the first Execute that needs them; only the two single-texel textures and
// the shared buffers are made here.
std::unique_ptr<GlesBackend> GlesBackend::Create(std::string* error) {
    if (!GlContext::MakeCurrent(error)) return nullptr;
    std::unique_ptr<GlesBackend> backend(new GlesBackend());
    Impl& s = *backend->impl_;
    glGenTextures(1, &s.white);
    glBindTexture(GL_TEXTURE_2D, s.white);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &s.transparent);
    glBindTexture(GL_TEXTURE_2D, s.transparent);
    const uint8_t none[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, none);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vbo);
    glGenBuffers(1, &s.ibo);
    glGenBuffers(1, &s.quadVbo);
    return backend;
}

// Deleting GL names needs the context; without it only the CPU side is released. A target sits
// either in frameTargets or in the pool, so none is deleted twice.
GlesBackend::~GlesBackend() {
    if (!GlContext::MakeCurrent()) return;
    Impl& s = *impl_;
    for (auto& [key, p] : s.programs)
        if (p.id) glDeleteProgram(p.id);
    for (auto& [tex, gpu] : s.textures)
        if (gpu.id) glDeleteTextures(1, &gpu.id);
    DeleteTarget(s.screen);
    for (Target& t : s.frameTargets) DeleteTarget(t);
    for (auto& [size, t] : s.pool) DeleteTarget(t);
    for (auto& [texture, entry] : s.textureTargets) DeleteTarget(entry.target);
    glDeleteTextures(1, &s.white);
    glDeleteTextures(1, &s.transparent);
    glDeleteBuffers(1, &s.vbo);
    glDeleteBuffers(1, &s.ibo);
    glDeleteBuffers(1, &s.quadVbo);
    glDeleteVertexArrays(1, &s.vao);
}

namespace {

// Describes Vertex to GL at the locations ProgramFor binds. Each pointer call captures the buffer
// bound to GL_ARRAY_BUFFER at that moment, so the right one must be bound first, and a change of
// buffer needs another call.
void Attributes() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Colour bytes are normalised: 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
}

// Sets the scissor on or off for each draw, so none inherits the last one's rectangle.
void Scissor(const DrawCommand& c) {
    if (!c.scissor) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // Rounds outwards so that a partly covered pixel is kept: x = 10.5 with width 5 runs from 10
    // to 16, six pixels. glScissor rejects negative sizes, hence the clamp to 0 below.
    auto x0 = static_cast<GLint>(std::floor(c.scissorRect.x)), y0 = static_cast<GLint>(std::floor(c.scissorRect.y));
    auto x1 = static_cast<GLint>(std::ceil(c.scissorRect.x + c.scissorRect.width));
    auto y1 = static_cast<GLint>(std::ceil(c.scissorRect.y + c.scissorRect.height));
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

}  // namespace

// Does nothing when the context cannot be made current or the list has no size; the screen then
// keeps its last picture.
void GlesBackend::Execute(const DrawList& list) {
    if (!GlContext::MakeCurrent()) return;
    Impl& s = *impl_;
    if (list.width <= 0 || list.height <= 0) return;
    s.CollectTextures();
    s.PrepareTargets(list);
    // The stencil is cleared only for lists that shape it (clearing costs a pass over the screen).
    bool usesStencil = std::any_of(list.commands.begin(), list.commands.end(),
                                   [](const DrawCommand& c) { return c.type == CommandType::PushMask; });
    glBindVertexArray(s.vao);
    // All draws share these two buffers and pick their part by index range, so the data is
    // uploaded once per list.
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(Vertex)),
                 list.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)),
                 list.indices.data(), GL_STREAM_DRAW);
    Attributes();
    glEnable(GL_BLEND);
    // Blending for premultiplied colours: the source is added as it is, over what its alpha leaves
    // of the destination.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_STENCIL_TEST);
    s.Bind(0);
    s.drawing = true;
    for (const DrawCommand& c : list.commands) {
        switch (c.type) {
            case CommandType::SetTarget: {
                // A texture takes precedence over the target id. A CPU texture has no picture to
                // draw into, so the result is nullptr.
                Target* t = !c.texture                     ? s.TargetById(c.target)
                            : c.texture->isRenderTexture() ? s.TargetOf(c.texture)
                                                           : nullptr;
                // Until the next SetTarget, clears, draws and masks are skipped. Blits and
                // read-backs name their targets by id and still run.
                s.drawing = t != nullptr;
                s.BindTarget(t);
                break;
            }
            case CommandType::Clear:
                if (!s.drawing) break;
                // glClear obeys the scissor and the colour mask, so a clipped draw or an invisible
                // mask before it would otherwise limit the clear.
                glDisable(GL_SCISSOR_TEST);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glStencilMask(0xFF);
                // Stored colours are premultiplied: red 1 at alpha 0.5 is cleared to 0.5.
                glClearColor(c.clearColor.r * c.clearColor.a, c.clearColor.g * c.clearColor.a,
                             c.clearColor.b * c.clearColor.a, c.clearColor.a);
                glClearStencil(0);
                glClear(GL_COLOR_BUFFER_BIT | (usesStencil ? GL_STENCIL_BUFFER_BIT : 0));
                break;
            case CommandType::Draw:
            case CommandType::PushMask:
            case CommandType::PopMask: {
                const std::string& shader = c.material ? c.material->shaderName() : s.defaultShader;
                bool mask = c.type != CommandType::Draw;
                if (!s.drawing) break;
                Program* p = s.ProgramFor(shader, 0, mask);
                // A shader that cannot be built is replaced by the default one, so the shape still
                // appears. Material values the default shader lacks are ignored.
                if (!p) p = s.ProgramFor(s.defaultShader, 0, mask);
                if (!p || c.indexCount == 0) break;
                glUseProgram(p->id);
                // Comes before Scissor and the colour mask are set: creating a render texture's
                // picture resets both.
                GLuint tex = s.TextureFor(c.texture);
                s.SetUniforms(*p, c.material.get(), tex, c.texture ? c.texture->width() : 1,
                              c.texture ? c.texture->height() : 1, time_);
                Scissor(c);
                if (c.type == CommandType::Draw) {
                    // Level 0 lies outside every shaped mask: no test needed (and none is cheapest).
                    if (c.stencil > 0) {
                        glEnable(GL_STENCIL_TEST);
                        glStencilFunc(GL_EQUAL, c.stencil, 0xFF);
                        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                    } else {
                        glDisable(GL_STENCIL_TEST);
                    }
                    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                } else {
                    // The mask's shape: pixels it covers (alpha above a trace) step the level.
                    glEnable(GL_STENCIL_TEST);
                    bool push = c.type == CommandType::PushMask;
                    // `c.stencil` is the level outside the mask. A mask at level 0 raises the
                    // pixels it covers to 1, and draws with stencil 1 pass only there; the pop,
                    // also at 0, looks for the 1s and lowers them again. Testing the level first
                    // keeps a nested mask inside its parent.
                    glStencilFunc(GL_EQUAL, push ? c.stencil : c.stencil + 1, 0xFF);
                    glStencilOp(GL_KEEP, GL_KEEP, push ? GL_INCR : GL_DECR);
                    GLboolean write = c.colorWrite ? GL_TRUE : GL_FALSE;
                    // With colorWrite off the mask shapes the stencil but stays invisible.
                    glColorMask(write, write, write, write);
                }
                // The last argument is a byte offset into the index buffer: firstIndex 6 starts at
                // byte 24.
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstIndex) * sizeof(uint32_t)));
                break;
            }
            case CommandType::Blit: {
                Target* src = s.TargetById(c.source);
                Target* dst = s.TargetById(c.target);
                // Sampling the target being written has no defined result, so a blit onto itself
                // is skipped.
                if (!src || !dst || src == dst) break;
                std::string shader = c.material ? c.material->shaderName() : BuiltinShaders::kBlit;
                Program* p = s.ProgramFor(shader, c.pass);
                if (!p) break;
                Target* previous = s.bound;
                // Must come before SetUniforms, which takes uTargetSize from the bound target.
                s.Bind(c.target);
                glUseProgram(p->id);
                s.SetUniforms(*p, c.material.get(), src->color, src->width, src->height, time_);
                float w = static_cast<float>(dst->width), h = static_cast<float>(dst->height);
                // Two triangles over the whole destination, in its pixels, with uv from 0 to 1.
                // Both pictures are bottom-up, so nothing is flipped, and a difference in size is
                // settled by the source's filter.
                const Vertex quad[6] = {{0, 0, 0, 0, {}}, {0, h, 0, 1, {}}, {w, h, 1, 1, {}},
                                        {w, h, 1, 1, {}}, {w, 0, 1, 0, {}}, {0, 0, 0, 0, {}}};
                glBindBuffer(GL_ARRAY_BUFFER, s.quadVbo);
                glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
                Attributes();
                // A blit replaces the destination's pixels, alpha included, rather than blending
                // over them.
                glDisable(GL_BLEND);
                glDisable(GL_SCISSOR_TEST);
                glDisable(GL_STENCIL_TEST);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDrawArrays(GL_TRIANGLES, 0, 6);
                glEnable(GL_BLEND);
                // The attributes still point at the quad; without this the next draw would take
                // its vertices from there.
                glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
                Attributes();
                // A blit does not change the current target: the draws after it go on where they
                // were.
                s.BindTarget(previous);
                break;
            }
            case CommandType::ReadBack: {
                Target* t = s.TargetById(c.target);
                if (!t || !c.onReadBack) break;
                ReadBackImage image = ReadTarget(*t, s.readBuffer);
                // ReadTarget bound the framebuffer it read from, so the current target is put back
                // before the callback and the next command.
                s.BindTarget(s.bound);
                // Runs within Execute, at this point of the list; the image shows the commands
                // before it and none after.
                c.onReadBack(std::move(image));
                break;
            }
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The screen as the last Execute left it; an empty image when nothing has been drawn yet or there
// is no context.
ReadBackImage GlesBackend::ReadScreen() {
    if (!GlContext::MakeCurrent() || !impl_->screen.fbo) return {};
    return ReadTarget(impl_->screen, impl_->readBuffer);
}

// Compiles the passes ahead of use and returns the names that failed, each once, at its first
// failing pass. Only the plain variants are built; a mask variant is still compiled at its first
// PushMask or PopMask.
std::vector<std::string> GlesBackend::WarmUp(const std::vector<std::string>& shaderNames) {
    std::vector<std::string> failed;
    // Without a context nothing can be compiled, so every name counts as failed.
    if (!GlContext::MakeCurrent()) return shaderNames;
    for (const std::string& name : shaderNames) {
        auto shader = ShaderRegistry::Find(name);
        // A name not in the registry may still be built in, so its pass 0 is tried.
        int passes = shader ? shader->passCount : 1;
        for (int pass = 0; pass < passes; ++pass)
            if (!impl_->ProgramFor(name, pass)) {
                failed.push_back(name);
                break;
            }
    }
    return failed;
}

}  // namespace cove::render
