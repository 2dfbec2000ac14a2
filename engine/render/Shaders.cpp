/*
 * Holds the GLSL bodies of three vertex and fragment pairs and the function that turns a body into
 * source a driver can compile. The bodies carry no #version line, so they have to pass through
 * Compose first. Attribute locations are fixed in the text, so the vertex layouts bound at draw
 * time must use the same numbers, and varyings pair up by name between the two stages.
 */
#include "engine/render/Shaders.h"

namespace engine::render::Shaders {

std::string Compose(Dialect dialect, Stage stage, std::string_view body) {
  std::string s;
  if (dialect == Dialect::Desktop330) {
    s = "#version 330 core\n";
  } else {
    s = "#version 300 es\n";
    // ES 3.00 gives fragment shaders no default precision for float or sampler2DShadow, so the lit
    // fragment body would not compile without these lines.
    if (stage == Stage::Fragment) s += "precision mediump float;\nprecision highp sampler2DShadow;\n";
  }
  // The body goes last because only whitespace and comments may precede #version.
  s += body;
  return s;
}

// A matrix attribute takes one location per column: iModel fills 4 to 7 and iNormalMatrix 8 to 10,
// so iColor starts at 11. With uTopDown at 1, a mesh v of 1 becomes 0, the first stored row.
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
// Per instance: one draw puts every copy of a mesh that shares a material on screen.
layout(location = 4) in mat4 iModel;
layout(location = 8) in mat3 iNormalMatrix;
layout(location = 11) in vec4 iColor;
layout(location = 12) in vec4 iUvTransform;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uTopDown;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vShadowPos;
void main() {
  vec4 world = iModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vNormal = iNormalMatrix * aNormal;
  vec2 uv = aUv * iUvTransform.xy + iUvTransform.zw;
  // Mesh UVs have v up; images are stored top row first unless they came from a render target.
  vUv = vec2(uv.x, mix(uv.y, 1.0 - uv.y, uTopDown));
  vColor = iColor * aColor;
  vShadowPos = uShadowMatrix * world;
  gl_Position = uViewProj * world;
}
)";

// uShadowParams holds an on switch, a depth bias and the filter step; uFogParams holds start, end
// and an on switch. Points outside the shadow map count as lit, and full shadow still keeps 35% of
// the diffuse light. Fog from 25 to 140 is half strength at distance 82.5, and the 0.001 floor
// avoids dividing by zero when start equals end.
const char* const kLitFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vShadowPos;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform float uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec3 uFogParams;
uniform vec3 uShadowParams;
layout(location = 0) out vec4 fragColor;

float Shadow() {
  vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  float z = p.z - uShadowParams.y;
  vec2 t = vec2(uShadowParams.z * 0.75);
  // Four bilinear compares approximate a 3x3 filter for soft edges.
  float s = texture(uShadowMap, vec3(p.xy + vec2(-t.x, -t.y), z));
  s += texture(uShadowMap, vec3(p.xy + vec2(t.x, -t.y), z));
  s += texture(uShadowMap, vec3(p.xy + vec2(-t.x, t.y), z));
  s += texture(uShadowMap, vec3(p.xy + vec2(t.x, t.y), z));
  return s * 0.25;
}

void main() {
  vec4 base = vColor * texture(uTexture, vUv);
  vec3 rgb = base.rgb;
  if (uLit > 0.5) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float diffuse = max(dot(n, uLightDir), 0.0);
    if (uShadowParams.x > 0.5 && diffuse > 0.0) diffuse *= mix(0.35, 1.0, Shadow());
    // Skylight from above, a little less from the ground: keeps shaded sides from going flat.
    vec3 ambient = uAmbient * (0.82 + 0.18 * n.y);
    rgb = base.rgb * (ambient + uLightColor * diffuse);
  }
  if (uFogParams.z > 0.5) {
    float d = distance(vWorldPos, uCameraPos);
    float f = clamp((d - uFogParams.x) / max(uFogParams.y - uFogParams.x, 0.001), 0.0, 1.0);
    rgb = mix(rgb, uFogColor, f);
  }
  fragColor = vec4(rgb, base.a);
}
)";

// iModel keeps the location it has in kLitVertex, so both passes can read the same instance
// layout.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 4) in mat4 iModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * iModel * vec4(aPosition, 1.0); }
)";

const char* const kShadowFragment = R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Sprite v already runs downwards, so uTopDown works the opposite way to kLitVertex: 1 keeps v and
// 0 flips it.
const char* const kSpriteVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
uniform float uTopDown;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = vec2(aUv.x, mix(1.0 - aUv.y, aUv.y, uTopDown));
  vColor = aColor;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

const char* const kSpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

}  // namespace engine::render::Shaders
