/*
 * Turns a built-in shader's name into the GLSL sources of its passes. Each pass pairs the one
 * shared vertex program with a fragment program joined from a common header, optional defines and
 * a body. The bodies rely on the header for their inputs, uniforms and the Tinted and Emit
 * helpers.
 */
#include "render/builtin_shaders.h"

namespace cove::render {

namespace {

// Maps target pixels to clip space without a flip: in a target 1920 wide, x = 480 gives 0.25 * 2 -
// 1 = -0.5.
const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Texels are premultiplied but vertex colours are straight, so Tinted multiplies the colour's rgb
// by its alpha first: a white texel under (1, 0, 0, 0.5) becomes (0.5, 0, 0, 0.5). With COVE_MASK,
// Emit discards nearly clear pixels so that they leave the stencil alone.
const char* kHeader = R"(#version 300 es
precision highp float;
in vec2 vUV;
in vec4 vColor;
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform float _Time;
out vec4 fragColor;
vec4 Tinted(vec4 tex) { return tex * vec4(vColor.rgb * vColor.a, vColor.a); }
void Emit(vec4 c) {
#ifdef COVE_MASK
    if (c.a < 0.01) discard;
#endif
    fragColor = c;
}
)";

const char* kTextured = R"(
void main() { Emit(Tinted(texture(_MainTex, vUV))); }
)";

// A disc of radius _R (UV units) about the image's centre, edges smoothed over one pixel.
const char* kCircleSource = R"(
uniform float _R;
void main() {
    float d = distance(vUV, vec2(0.5));
    float w = max(fwidth(d), 1e-4);
    float inside = 1.0 - smoothstep(_R - w, _R, d);
    Emit(Tinted(texture(_MainTex, vUV)) * inside);
}
)";

// Red: wave amplitude; blue: wave phase; alpha: the vertical fade.
const char* kSeaSource = R"(
uniform vec4 _SeaColor;
void main() {
    float wave = sin(_Time * 1.7 + vColor.b * 6.2831853) * vColor.r;
    vec3 rgb = _SeaColor.rgb * (0.9 + 0.25 * wave);
    float a = _SeaColor.a * vColor.a;
    Emit(vec4(rgb * a, a));
}
)";

// Ignores the vertex colour and bypasses Emit, so COVE_MASK has no effect here.
const char* kBlitSource = R"(
void main() { fragColor = texture(_MainTex, vUV); }
)";

// Down-sampling: four bilinear taps spread by _DownSampleValue texels.
const char* kBlurDown = R"(
uniform float _DownSampleValue;
void main() {
    vec2 o = _MainTex_TexelSize.xy * max(_DownSampleValue, 0.5);
    vec4 c = texture(_MainTex, vUV + vec2(o.x, o.y)) + texture(_MainTex, vUV + vec2(-o.x, o.y)) +
             texture(_MainTex, vUV + vec2(o.x, -o.y)) + texture(_MainTex, vUV + vec2(-o.x, -o.y));
    fragColor = c * 0.25;
}
)";

// Nine Gaussian taps along one axis, spread by _DownSampleValue texels.
const char* kBlurLine = R"(
uniform float _DownSampleValue;
void main() {
    const float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    vec2 step = AXIS * _MainTex_TexelSize.xy * max(_DownSampleValue, 1.0);
    vec4 c = texture(_MainTex, vUV) * w[0];
    for (int i = 1; i < 5; ++i) {
        c += texture(_MainTex, vUV + step * float(i)) * w[i];
        c += texture(_MainTex, vUV - step * float(i)) * w[i];
    }
    fragColor = c;
}
)";

// The header goes first because #version must open the source; the defines go before the body
// because the body uses them.
Shader::Pass Pass(const std::string& body, const std::string& defines = {}) {
    return {kVertex, std::string(kHeader) + defines + body};
}

}  // namespace

std::vector<Shader::Pass> BuiltinShaderPasses(const std::string& name) {
    using namespace BuiltinShaders;
    if (name == kUiDefault || name == kText || name == kSprite || name == kVertexColor) return {Pass(kTextured)};
    if (name == kCircle) return {Pass(kCircleSource)};
    if (name == kSea) return {Pass(kSeaSource)};
    if (name == kBlit) return {Pass(kBlitSource)};
    // The order is the pass index that a Blit names: 0 down-samples, 1 blurs along x, 2 along y.
    if (name == kBlur)
        return {Pass(kBlurDown), Pass(kBlurLine, "#define AXIS vec2(1.0, 0.0)\n"),
                Pass(kBlurLine, "#define AXIS vec2(0.0, 1.0)\n")};
    return {};
}

}  // namespace cove::render
