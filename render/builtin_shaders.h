#pragma once
// The GLSL ES 3.00 programs of the built-in shaders (engine/material.h names
// them). Every program, project shaders too, follows one contract:
//   in vec2 aPos (location 0, pixels of the target), in vec2 aUV (1),
//   in vec4 aColor (2, straight alpha); uniform vec2 uTargetSize;
//   uniform sampler2D _MainTex (premultiplied); uniform vec4 _MainTex_TexelSize
//   (1/w, 1/h, w, h); uniform float _Time; the material's floats, ints and
//   colours by name. A mask's shape is drawn with COVE_MASK defined (after
//   the #version line): the program should discard what it does not cover.
//   The fragment's output is premultiplied.
#include <string>
#include <vector>

#include "engine/material.h"

namespace cove::render {

// The passes of a built-in shader; empty for a name that is not built in.
std::vector<Shader::Pass> BuiltinShaderPasses(const std::string& name);

}  // namespace cove::render
