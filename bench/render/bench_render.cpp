// Frames on Mesa's software rasteriser at 2 threads (as on a 2-core phone
// class machine), 1080 x 1920: 500 alpha-blended textured quads with text
// at 2.1x and 5.6x overdraw through the whole path (draw list from the
// scene, backend, finish), against a plain GLES program drawing the same
// quads in one batch (the rasteriser's floor); the capture blur; the
// screen's read-back; the draw list of 2,000 UI nodes (CPU only); a
// snapshot written as PNG.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "render/draw_list_builder.h"
#include "render/gl_context.h"
#include "render/gles_backend.h"
#include "render/screen_renderer.h"
#include "render/text_mesh.h"

namespace cove::render {
namespace {

// Both the scene and the plain GLES program take their size and quad count from here, so a change
// moves the two together and the comparison stays fair.
constexpr int kW = 1080, kH = 1920, kQuads = 500;

// The texture is made on the first call and shared by every later one, which builds its pixels
// again only to drop them.
std::shared_ptr<Texture> QuadTexture() {
    std::vector<uint8_t> px(64 * 64 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // Red varies with the byte offset (pixel 0 gets 0, pixel 63 gets 252 % 251 = 1). Alpha
        // stays at 160 of 255, so every texel really blends with what lies under it.
        px[i] = static_cast<uint8_t>(i % 251), px[i + 1] = 120, px[i + 2] = 200, px[i + 3] = 160;
    }
    static auto tex = std::make_shared<Texture>("quad", 64, 64, std::move(px));
    return tex;
}

// Quads of one side so that together they cover the screen `overdraw` times, spread over it.
float Side(double overdraw) {
    // Solves kQuads * side * side = overdraw * kW * kH. At 2.1 that is the root of 8709, a side of
    // about 93 pixels; at 5.6 it is about 152.
    return static_cast<float>(std::sqrt(overdraw * kW * kH / kQuads));
}
// Depends on nothing but the index and the side, so the scene and the plain program get the same
// layout. The wrap at kW - side and kH - side keeps each quad wholly on screen: with a side of
// 93.3, quad 11 starts at 1067 and wraps to about 80. The side must stay below kW.
Vec2 Place(int i, float side) {
    return {std::fmod(i * 97.0f, kW - side), std::fmod(i * 151.0f, kH - side)};
}

// The constructor installs process-wide fakes that the fixture itself does not take down, so a
// benchmark that builds one has to end with Services::Reset.
struct SceneFixture {
    Engine engine;
    Node* canvas = nullptr;

    explicit SceneFixture(double overdraw, int texts) {
        Services::InstallFakes();
        InstallTextMeshes();
        canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>()->size = {kW, kH};
        auto sprite = Sprite::FromTexture(QuadTexture());
        float side = Side(overdraw);
        for (int i = 0; i < kQuads; ++i) {
            Node* n = engine.CreateNode("q", canvas);
            auto* rt = n->AddComponent<RectTransform>();
            // Anchors and pivot share one corner, so that Place gives the quad's corner here just
            // as it does for x0, y0 in the plain program.
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
            rt->anchoredPosition = Place(i, side);
            rt->sizeDelta = {side, side};
            auto* image = n->AddComponent<Image>();
            image->sprite = sprite;
            image->color = {1, 1, 1, 0.8f};
        }
        for (int i = 0; i < texts; ++i) {
            Node* n = engine.CreateNode("t", canvas);
            auto* rt = n->AddComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
            // Rows are 180 apart and 120 high, so they do not overlap; the eighth starts at 1360
            // and still fits in the 1920 of the canvas.
            rt->anchoredPosition = {40, 100.0f + i * 180.0f};
            rt->sizeDelta = {1000, 120};
            auto* t = n->AddComponent<Text>();
            t->text = "Merge market 登录游戏 " + std::to_string(i);
            t->fontSize = 48;
        }
    }
};

// Created on the first call and kept until the program exits, so the benchmarks share one GL
// context and whatever state earlier draws left in it. There is nothing to measure without a
// backend, hence the abort.
GlesBackend& Backend() {
    static std::unique_ptr<GlesBackend> backend = [] {
        std::string error;
        auto b = GlesBackend::Create(&error);
        if (!b) std::abort();
        return b;
    }();
    return *backend;
}

// List building, execution and rasterising are all timed; the scene is built once, before the
// loop.
void Frame(benchmark::State& state, double overdraw) {
    SceneFixture scene(overdraw, 8);
    BuildOptions options;
    options.width = kW;
    options.height = kH;
    DrawListBuilder builder;
    DrawList list;
    for (auto _ : state) {
        builder.Build(scene.engine, options, list);
        Backend().Execute(list);
        // GL may return before the drawing is done; without this wait the rasteriser's work could
        // fall outside the iteration that caused it.
        glFinish();
    }
    state.counters["draws"] = static_cast<double>(list.DrawCallCount());
    Services::Reset();
}

void BM_Frame500QuadsWithText(benchmark::State& state) {
    // Benchmark arguments are integers, so overdraw is passed in tenths: 21 means 2.1.
    Frame(state, static_cast<double>(state.range(0)) / 10);
}
// Real time, because the rasteriser works on its own threads, whose CPU time the default
// main-thread clock would miss.
BENCHMARK(BM_Frame500QuadsWithText)->Arg(21)->Arg(56)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same quads, one vertex buffer and one draw, a minimal textured alpha-blended program.
void BM_Baseline_PlainGlesQuads(benchmark::State& state) {
    Backend();  // the context
    double overdraw = static_cast<double>(state.range(0)) / 10;
    float side = Side(overdraw);
    // Maps pixels to clip space: (0, 0) goes to (-1, -1) and (540, 960) to the centre.
    const char* vs = "#version 300 es\nlayout(location=0) in vec2 p; layout(location=1) in vec2 t; out vec2 v;"
                     "uniform vec2 s; void main(){ v=t; gl_Position=vec4(p/s*2.0-1.0,0,1); }";
    const char* fs = "#version 300 es\nprecision highp float; in vec2 v; uniform sampler2D m; out vec4 o;"
                     "void main(){ o=texture(m,v)*0.8; }";
    auto compile = [](GLenum kind, const char* src) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint prog = glCreateProgram();
    glAttachShader(prog, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(prog, compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(prog);
    std::vector<float> v;
    for (int i = 0; i < kQuads; ++i) {
        Vec2 o = Place(i, side);
        float x0 = o.x, y0 = o.y, x1 = o.x + side, y1 = o.y + side;
        // Two triangles of three vertices, each x, y, u, v. That makes 24 floats a quad and 48,000
        // bytes for all 500.
        float q[] = {x0, y0, 0, 0, x0, y1, 0, 1, x1, y1, 1, 1, x1, y1, 1, 1, x1, y0, 1, 0, x0, y0, 0, 0};
        v.insert(v.end(), std::begin(q), std::end(q));
    }
    GLuint fbo, color, vao, vbo, tex;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, QuadTexture()->pixels().data());
    // Only level 0 is uploaded, and the default minifying filter wants mipmaps; without this line
    // the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    // The attribute records the buffer bound at this moment, so vbo has to be bound first; its
    // data may come later, in the loop. The stride of 16 bytes is four floats, with u, v starting
    // at byte 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glUseProgram(prog);
    // glUniform acts on the program in use, so this has to follow glUseProgram.
    glUniform2f(glGetUniformLocation(prog, "s"), kW, kH);
    glViewport(0, 0, kW, kH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The context is shared with the backend, so tests left enabled by earlier draws could cut
    // pixels from the baseline.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Uploaded anew in every iteration, so the floor includes the cost of handing over a
        // frame's vertices.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * 4), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, kQuads * 6);
        glFinish();
    }
    // The program is still in use here, so GL only marks it and frees it once another takes its
    // place.
    glDeleteProgram(prog);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteTextures(1, &tex);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}
BENCHMARK(BM_Baseline_PlainGlesQuads)->Arg(21)->Arg(56)->Unit(benchmark::kMillisecond)->UseRealTime();

// Down-sample by 4 on each axis, a horizontal and a vertical pass, read back.
void BM_CaptureBlur(benchmark::State& state) {
    SceneFixture scene(2.1, 0);
    BuildOptions options;
    options.width = kW;
    options.height = kH;
    DrawList list;
    DrawListBuilder().Build(scene.engine, options, list);
    // Draws the frame once, untimed, so that the first blit has a screen to read.
    Backend().Execute(list);
    auto blur = Material::Create("Custom/Blur/BlurEffect");
    blur->SetFloat("_DownSampleValue", 1);
    DrawList post;
    post.width = kW;
    post.height = kH;
    // 270 x 480, a sixteenth of the screen's pixels. Two targets are needed because a pass cannot
    // read the texture it is writing: the passes go screen to a, a to b, b to a, so the result to
    // read back ends in a.
    int a = post.AddTarget(kW >> 2, kH >> 2), b = post.AddTarget(kW >> 2, kH >> 2);
    post.Blit(0, a, blur, 0);
    post.Blit(a, b, blur, 1);
    post.Blit(b, a, blur, 2);
    size_t bytes = 0;
    // The callback stays in the list and writes through a reference, so bytes has to outlive every
    // Execute of post.
    post.ReadBack(a, [&](ReadBackImage image) { bytes = image.rgba.size(); });
    for (auto _ : state) {
        Backend().Execute(post);
        benchmark::DoNotOptimize(bytes);
    }
    Services::Reset();
}
BENCHMARK(BM_CaptureBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBackScreen(benchmark::State& state) {
    SceneFixture scene(2.1, 0);
    BuildOptions options;
    options.width = kW;
    options.height = kH;
    DrawList list;
    DrawListBuilder().Build(scene.engine, options, list);
    Backend().Execute(list);
    // Finishes the drawing first, so that the loop times the read-back and not a frame still being
    // rasterised.
    glFinish();
    for (auto _ : state) benchmark::DoNotOptimize(Backend().ReadScreen());
    Services::Reset();
}
BENCHMARK(BM_ReadBackScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU only: 2,000 UI nodes (images in nested groups, some texts) to a draw list.
void BM_DrawList2000Nodes(benchmark::State& state) {
    Services::InstallFakes();
    InstallTextMeshes();
    Engine engine;
    Node* canvas = engine.CreateNode("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->size = {kW, kH};
    auto sprite = Sprite::FromTexture(QuadTexture());
    for (int panel = 0; panel < 40; ++panel) {
        Node* p = engine.CreateNode("panel", canvas);
        auto* prt = p->AddComponent<RectTransform>();
        prt->sizeDelta = {1000, 400};
        p->AddComponent<Image>();
        for (int i = 0; i < 49; ++i) {
            Node* n = engine.CreateNode("item", p);
            auto* rt = n->AddComponent<RectTransform>();
            // A grid of seven columns: item 9 lands in column 2, row 1, at (200, 50). The 49 items
            // fill seven rows without overlapping.
            rt->anchoredPosition = {float(i % 7) * 100, float(i / 7) * 50};
            rt->sizeDelta = {90, 40};
            if (i == 0) {
                auto* t = n->AddComponent<Text>();
                t->text = "Row " + std::to_string(panel);
            } else {
                n->AddComponent<Image>()->sprite = sprite;
            }
        }
    }
    BuildOptions options;
    DrawListBuilder builder;
    DrawList list;
    for (auto _ : state) builder.Build(engine, options, list);
    // Written by hand: 1 canvas + 40 panels + 40 * 49 items. Change it along with the loops above.
    state.counters["nodes"] = 2001;
    Services::Reset();
}
BENCHMARK(BM_DrawList2000Nodes)->Unit(benchmark::kMicrosecond);

void BM_SnapshotWrite(benchmark::State& state) {
    SceneFixture scene(2.1, 8);
    BuildOptions options;
    options.width = kW;
    options.height = kH;
    DrawList list;
    DrawListBuilder().Build(scene.engine, options, list);
    Backend().Execute(list);
    // Drawn and read back once before the loop, so only the encoding and writing of the PNG are
    // timed. Each iteration writes to the same path, which is removed at the end.
    ReadBackImage frame = Backend().ReadScreen();
    std::string path = (std::filesystem::temp_directory_path() / "cove_bench_snapshot.png").string();
    for (auto _ : state) benchmark::DoNotOptimize(WritePng(path, frame));
    std::filesystem::remove(path);
    Services::Reset();
}
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace cove::render

// Written out in place of BENCHMARK_MAIN because the environment must be set before the first
// benchmark calls Backend.
int main(int argc, char** argv) {
    // The software rasteriser at 2 threads, before the context opens.
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so anything left is a mistyped one and
    // ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
