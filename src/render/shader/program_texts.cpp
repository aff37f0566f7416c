// The GLSL texts of the shader renderers and the program table that names them.
// Every text is GLSL 1.10 for the compatibility profile (no #version line: the
// ray-trace rows put their "const int ocount = N;" prefix in front of the text, and
// nothing but comments may precede a #version). World space has z up; the floor is
// the plane z = 0. The renderer loads each drawn shape's model matrix into the
// texture matrix of unit 0.
#include "render/shader/programs.h"

namespace {

// ---------------------------------------------------------------- vertex texts

// Object set-up shared by the lit programs: the capsule stretch ("konstant".x moves
// the lower half down and the upper half up), the model matrix, the world normal,
// and the mirror factor ("konstant".z scales the drawn z; -0.0 leaves it).
#define VS_OBJECT_PLACE                                                   \
  "uniform vec4 konstant;\n"                                              \
  "varying vec3 wpos;\n"                                                  \
  "varying vec3 nrm;\n"                                                   \
  "vec4 stretched() {\n"                                                  \
  "  vec4 v = gl_Vertex;\n"                                               \
  "  v.z += v.z < 0.0 ? -konstant.x : konstant.x;\n"                      \
  "  return v;\n"                                                         \
  "}\n"                                                                   \
  "vec4 place() {\n"                                                      \
  "  vec4 w = gl_TextureMatrix[0] * stretched();\n"                       \
  "  wpos = w.xyz;\n"                                                     \
  "  nrm = normalize((gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz);\n" \
  "  w.z *= 1.0 + konstant.z;\n"                                          \
  "  return gl_ModelViewProjectionMatrix * w;\n"                          \
  "}\n"

// Spherical texture coordinates around the shape's own centre.
#define VS_TCGEN                                                               \
  "uniform mat3 rotmat;\n"                                                     \
  "vec4 tcgen() {\n"                                                           \
  "  vec3 r = rotmat * gl_Vertex.xyz;\n"                                       \
  "  float u = atan(-r.x, -r.y) / (-2.0 * 3.142) + 0.5;\n"                     \
  "  float v = atan(r.z, sqrt(r.x * r.x + r.y * r.y)) / 3.142 + 0.5;\n"        \
  "  return vec4(u, v, 0.0, 1.0);\n"                                           \
  "}\n"

// The tangent goes through the model matrix with w = 0, so it turns with the object but ignores
// its position. The array must supply a non-zero tangent for each vertex, since normalising a zero
// vector has no defined result. The stretch by konstant.x does not enter: it shifts the halves of
// a capsule without turning their surface. Interpolation shortens the vector again, which is why
// the bump texts normalise tng once more.
#define VS_TANGENT                                                                \
  "attribute vec3 tangent;\n"                                                     \
  "varying vec3 tng;\n"                                                           \
  "vec3 world_tangent() {\n"                                                      \
  "  return normalize((gl_TextureMatrix[0] * vec4(tangent, 0.0)).xyz);\n"         \
  "}\n"

// place() does the work and sets wpos and nrm on the way. With konstant.x = 0.5 a vertex at z =
// -0.2 moves to -0.7, and one at exactly 0 goes up with the upper half. With konstant.z = -2 the
// drawn z is multiplied by -1, which gives the image below the floor; wpos is taken before that,
// so the fragment texts still see the true height. The texts paired with this one take their
// colour from globalcolor.
const char vs_object[] = VS_OBJECT_PLACE
    "void main() {\n"
    "  gl_Position = place();\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";

// The coordinates are copied as they are. The usual product with gl_TextureMatrix[0] must not be
// applied here: that matrix holds the object's model matrix, and the picture would slide as the
// object moves.
const char vs_textured[] = VS_OBJECT_PLACE
    "void main() {\n"
    "  gl_Position = place();\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// tcgen() works on the raw vertex, before the stretch, so a longer capsule does not squeeze the
// picture. After rotmat, r = (-1, 0, 0) gives u = 0.25, r = (0, -1, 0) gives u = 0.5, and v runs
// from about 0 at the lower pole through 0.5 to about 1 at the upper one. The seam lies at r.x = 0
// with r.y > 0, where u jumps between 0 and 1.
const char vs_tcgen[] = VS_OBJECT_PLACE VS_TCGEN
    "void main() {\n"
    "  gl_Position = place();\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = tcgen();\n"
    "}\n";

// Hands over two axes of the tangent frame, nrm from place() and tng; the fragment text builds the
// third with a cross product. One set of coordinates serves both the colour picture and the normal
// map.
const char vs_bump[] = VS_OBJECT_PLACE VS_TANGENT
    "void main() {\n"
    "  gl_Position = place();\n"
    "  tng = world_tangent();\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The coordinates are computed but the tangent still comes from the array. The normal map's x is
// read along that tangent, so the relief agrees with the picture only if the tangent points the
// way tcgen() makes u grow.
const char vs_tcgen_bump[] = VS_OBJECT_PLACE VS_TCGEN VS_TANGENT
    "void main() {\n"
    "  gl_Position = place();\n"
    "  tng = world_tangent();\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = tcgen();\n"
    "}\n";

// The floor: model matrix without stretch, mirror factor on the drawn z.
const char vs_ground[] =
    "uniform vec4 konstant;\n"
    "varying vec3 wpos;\n"
    "void main() {\n"
    "  vec4 w = gl_TextureMatrix[0] * gl_Vertex;\n"
    "  wpos = w.xyz;\n"
    "  w.z *= 1.0 + konstant.z;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * w;\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";

// Screen-space copies (the floor mirror, the stain atlas onto the floor): the clip
// position for the screen look-up and the eye position for the fog.
const char vs_screen_copy[] =
    "varying vec4 clip;\n"
    "varying vec3 epos;\n"
    "void main() {\n"
    "  clip = ftransform();\n"
    "  gl_Position = clip;\n"
    "  epos = (gl_ModelViewMatrix * gl_Vertex).xyz;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// Stretch and mirror work as in place(), but the normal is carried on into eye space, because
// fs_ghost shades by how far the surface faces the viewer. gl_NormalMatrix can take the world
// normal directly: the model matrix is in the texture matrix, so the model-view matrix does not
// contain it. The result is not unit length; fs_ghost normalises it.
const char vs_ghost[] =
    "uniform vec4 konstant;\n"
    "varying vec3 wpos;\n"
    "varying vec3 enrm;\n"
    "void main() {\n"
    "  vec4 v = gl_Vertex;\n"
    "  v.z += v.z < 0.0 ? -konstant.x : konstant.x;\n"
    "  vec4 w = gl_TextureMatrix[0] * v;\n"
    "  wpos = w.xyz;\n"
    "  enrm = gl_NormalMatrix * (gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz;\n"
    "  w.z *= 1.0 + konstant.z;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * w;\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";

// Stain stamps: the vertex is already in clip space; unit 0 carries the local
// position, unit 1 the velocity.
const char vs_stain[] =
    "void main() {\n"
    "  gl_Position = vec4(gl_Vertex.xy, 1.0, 1.0);\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "}\n";

// Blood fluid: each vertex is a corner of a drop's screen quad (the normal is the
// corner's offset); units 0..3 hold (velocity, radius) and the three linked drops.
const char vs_blood[] =
    "uniform float move;\n"
    "varying vec3 epos;\n"
    "varying vec3 d0;\n"
    "varying vec3 d1;\n"
    "varying vec3 d2;\n"
    "varying vec3 d3;\n"
    "varying vec4 radii;\n"
    "varying vec3 evel;\n"
    "void main() {\n"
    "  evel = gl_NormalMatrix * gl_MultiTexCoord0.xyz * -0.4;\n"
    "  vec4 c = gl_ModelViewMatrix * gl_Vertex;\n"
    "  c.xyz -= evel * move;\n"
    "  d0 = c.xyz;\n"
    "  d1 = (gl_ModelViewMatrix * vec4(gl_MultiTexCoord1.xyz, 1.0)).xyz;\n"
    "  d2 = (gl_ModelViewMatrix * vec4(gl_MultiTexCoord2.xyz, 1.0)).xyz;\n"
    "  d3 = (gl_ModelViewMatrix * vec4(gl_MultiTexCoord3.xyz, 1.0)).xyz;\n"
    "  radii = vec4(gl_MultiTexCoord0.w, gl_MultiTexCoord1.w, gl_MultiTexCoord2.w,\n"
    "               gl_MultiTexCoord3.w);\n"
    "  vec4 e = c;\n"
    "  e.xy += gl_Normal.xy;\n"
    "  epos = e.xyz;\n"
    "  gl_Position = gl_ProjectionMatrix * e;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  if (radii.x / max(length(c.xyz), 0.0001) < 0.002) gl_FrontColor.a = 0.0;\n"
    "}\n";

// Shadow volume: vertices facing away from the light ("vlightdir" points towards
// it) slide along it down to the floor.
const char vs_shadow[] =
    "uniform vec4 konstant;\n"
    "uniform vec3 vlightdir;\n"
    "void main() {\n"
    "  vec4 v = gl_Vertex;\n"
    "  v.z += v.z < 0.0 ? -konstant.x : konstant.x;\n"
    "  vec4 w = gl_TextureMatrix[0] * v;\n"
    "  vec3 n = (gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz;\n"
    "  vec3 l = vlightdir;\n"
    "  if (w.z * (1.0 + konstant.z) < 0.0) l.z = -l.z;\n"
    "  if (dot(n, l) > 0.0 && abs(l.z) > 0.0001) w.xyz -= l * (w.z / l.z);\n"
    "  w.z *= 1.0 + konstant.z;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * w;\n"
    "}\n";

// Flat shadow: every vertex slides along the light onto the floor.
const char vs_shadow_floor[] =
    "uniform vec4 konstant;\n"
    "uniform vec3 vlightdir;\n"
    "varying vec3 epos;\n"
    "void main() {\n"
    "  vec4 v = gl_Vertex;\n"
    "  v.z += v.z < 0.0 ? -konstant.x : konstant.x;\n"
    "  vec4 w = gl_TextureMatrix[0] * v;\n"
    "  vec3 l = vlightdir;\n"
    "  if (w.z < 0.0) l.z = -l.z;\n"
    "  if (abs(l.z) > 0.0001) w.xyz -= l * (w.z / l.z);\n"
    "  w.z *= 1.0 + konstant.z;\n"
    "  epos = (gl_ModelViewMatrix * w).xyz;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * w;\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";

// Full-screen quads of the screen effects.
const char vs_quad[] =
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The sky behind everything: the ray from the eye through the quad's far point.
const char vs_raytrace[] =
    "varying vec3 ray;\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  vec4 far = gl_ModelViewProjectionMatrixInverse *\n"
    "             vec4(gl_Position.xy / gl_Position.w, 1.0, 1.0);\n"
    "  vec4 eye = gl_ModelViewMatrixInverse * vec4(0.0, 0.0, 0.0, 1.0);\n"
    "  ray = far.xyz / far.w - eye.xyz / eye.w;\n"
    "}\n";

// Mirror images in a reflecting sphere or capsule: each scene vertex is drawn at
// the point of the reflector that shows it to the eye. That point lies in the plane
// through the centre, the eye and the vertex; Newton steps on its angle in that
// plane make the reflector's normal bisect the directions to the eye and to the
// vertex.
#define VS_REFLECT_SETUP                                                             \
  "uniform vec4 konstant;\n"                                                         \
  "uniform vec4 reflectorsphere;\n"                                                  \
  "varying vec3 wpos;\n"                                                             \
  "varying vec3 nrm;\n"                                                              \
  "varying vec3 rpos;\n"                                                             \
  "varying vec3 rnrm;\n"                                                             \
  "vec3 eye_point() {\n"                                                             \
  "  vec4 e = gl_ModelViewMatrixInverse * vec4(0.0, 0.0, 0.0, 1.0);\n"               \
  "  return e.xyz / e.w;\n"                                                          \
  "}\n"                                                                              \
  "float mismatch(vec3 c, float r, vec3 e1, vec3 e2, float a, vec3 eye, vec3 p) {\n" \
  "  vec3 m = cos(a) * e1 + sin(a) * e2;\n"                                          \
  "  vec3 x = c + r * m;\n"                                                          \
  "  vec3 t = -sin(a) * e1 + cos(a) * e2;\n"                                         \
  "  return dot(t, normalize(eye - x) + normalize(p - x));\n"                        \
  "}\n"                                                                              \
  "vec3 reflect_point(vec3 c, float r, vec3 eye, vec3 p, int steps) {\n"             \
  "  vec3 e1 = normalize(eye - c);\n"                                                \
  "  vec3 q = p - c;\n"                                                              \
  "  vec3 e2 = q - e1 * dot(q, e1);\n"                                               \
  "  float l2 = length(e2);\n"                                                       \
  "  if (l2 < 0.00001) return c + r * e1;\n"                                         \
  "  e2 /= l2;\n"                                                                    \
  "  float a = 0.5 * atan(dot(q, e2), dot(q, e1));\n"                                \
  "  for (int i = 0; i < 4; i++) {\n"                                                \
  "    if (i >= steps) break;\n"                                                     \
  "    float f = mismatch(c, r, e1, e2, a, eye, p);\n"                               \
  "    float g = (mismatch(c, r, e1, e2, a + 0.001, eye, p) - f) / 0.001;\n"         \
  "    if (abs(g) > 0.000001) a -= f / g;\n"                                         \
  "  }\n"                                                                            \
  "  return c + r * (cos(a) * e1 + sin(a) * e2);\n"                                  \
  "}\n"                                                                              \
  "vec3 place_world() {\n"                                                           \
  "  vec4 v = gl_Vertex;\n"                                                          \
  "  v.z += v.z < 0.0 ? -konstant.x : konstant.x;\n"                                 \
  "  vec4 w = gl_TextureMatrix[0] * v;\n"                                            \
  "  wpos = w.xyz;\n"                                                                \
  "  nrm = normalize((gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz);\n"           \
  "  return w.xyz;\n"                                                                \
  "}\n"

// The search starts halfway between the directions from the centre to the eye and to the vertex.
// At 90 degrees apart that is 45, already exact when both are equally far away; otherwise up to
// four Newton steps correct it, with the slope measured over 0.001 radians. A vertex on the line
// through centre and eye has no such plane and gets the point facing the eye. The vertex is drawn
// at rpos, so its depth is that of the reflector's surface, while wpos and nrm keep the real place
// for shading.
const char vs_reflection[] = VS_REFLECT_SETUP
    "void main() {\n"
    "  vec3 p = place_world();\n"
    "  vec3 c = reflectorsphere.xyz;\n"
    "  rpos = reflect_point(c, reflectorsphere.w, eye_point(), p, 4);\n"
    "  rnrm = normalize(rpos - c);\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * vec4(rpos, 1.0);\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";

// The capsule ("capsule": unit axis and half length around the reflector's centre):
// each of the two steps mirrors in the sphere around the axis point nearest the
// current estimate.
const char vs_capsule_reflection[] = VS_REFLECT_SETUP
    "uniform vec4 capsule;\n"
    "vec3 axis_point(vec3 x) {\n"
    "  vec3 c = reflectorsphere.xyz;\n"
    "  return c + capsule.xyz * clamp(dot(x - c, capsule.xyz), -capsule.w, capsule.w);\n"
    "}\n"
    "void main() {\n"
    "  vec3 p = place_world();\n"
    "  vec3 eye = eye_point();\n"
    "  vec3 a = axis_point(p);\n"
    "  vec3 x = reflect_point(a, reflectorsphere.w, eye, p, 1);\n"
    "  a = axis_point(x);\n"
    "  rpos = reflect_point(a, reflectorsphere.w, eye, p, 1);\n"
    "  rnrm = normalize(rpos - a);\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * vec4(rpos, 1.0);\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";

// -------------------------------------------------------------- fragment texts

#define FS_OBJECT_IN   \
  "varying vec3 wpos;\n" \
  "varying vec3 nrm;\n"

// Contrast of a texel around mid-grey by "highlightcolor", on un-premultiplied
// colour.
#define FS_CONTRAST                                                          \
  "vec4 contrast(vec4 t, vec4 h) {\n"                                        \
  "  t.rgb = ((t.rgb / max(t.a, 0.0001) - 0.5) * max(h.rgb, 0.0) + 0.5) * t.a;\n" \
  "  return t;\n"                                                            \
  "}\n"

// Each holds a sphere's centre in xyz and its radius in w. All twelve are declared even where a
// text reads four or six; GL gives an unread uniform no location and ignores a value sent to
// location -1. A slot can be silenced with radius 0: the occ variants multiply by r * r, so its
// term comes out as 0.
#define FS_OCCLUDERS \
  "uniform vec4 occa, occb, occc, occd, occe, occf, occg, occh, occi, occj, occk, occl;\n"

// Darkening by one occluder sphere o (centre, radius) seen from rp = centre - point.
#define FS_OCC_HEAD                                              \
  "float occ(vec4 o, vec3 rp, vec3 n, vec3 l) {\n"               \
  "  float r = o.w;\n"                                           \
  "  float d = max(length(rp), 0.0001);\n"                       \
  "  float lb = dot(rp, l) / d * 0.5 + 0.5;\n"
// The floor's: N is up, the light fixed.
#define FS_OCC_FLOOR                                             \
  FS_OCC_HEAD                                                    \
  "  float k = 1.0 / (d + r);\n"                                 \
  "  return max(lb * (dot(n, rp) + r) * k * k * k * r * r * 1.3, 0.0);\n" \
  "}\n"
// Objects lit from "lightdir".
#define FS_OCC_OBJECT                                            \
  FS_OCC_HEAD                                                    \
  "  float k = 1.0 / (d + 0.6 * r);\n"                           \
  "  return max(lb * (dot(n, rp) + r) * k * k * k * r * r * 0.9 - 0.005, 0.0);\n" \
  "}\n"
// Textured objects with fewer occluders and the bump rows: the occluder's near and
// far sides averaged.
#define FS_OCC_SOFT                                                       \
  FS_OCC_HEAD                                                             \
  "  float nr = dot(n, rp);\n"                                            \
  "  float m = (max(nr + r, 0.0) + max(nr - r, 0.0)) * 0.5;\n"            \
  "  float k = 1.0 / (d + r);\n"                                          \
  "  return max(lb * m * k * k * k * r * r * 3.0 - 0.005, 0.0);\n"        \
  "}\n"

// The sum over the first 4, 6 or 12 occluders; tf takes world vectors into the
// frame the normal is given in (the identity, or the tangent frame).
#define OCC_TERM(o) "  s += occ(" o ", (" o ".xyz - p) * tf, n, l);\n"
// Each term expands to a statement such as s += occ(occa, (occa.xyz - p) * tf, n, l). The vector
// stands left of the matrix, which multiplies by the transpose and so takes a world vector into
// the frame whose axes are tf's columns. The shorter programs see only the first slots, so the
// occluders that matter most belong in occa to occd.
#define OCC_TERMS4 OCC_TERM("occa") OCC_TERM("occb") OCC_TERM("occc") OCC_TERM("occd")
// Built on the four, so moving from four to six terms with the same occ can only add darkness,
// never move it.
#define OCC_TERMS6 OCC_TERMS4 OCC_TERM("occe") OCC_TERM("occf")
// The terms are written out one by one: the occluders are separate uniforms, not an array, so a
// loop could not index them.
#define OCC_TERMS12 \
  OCC_TERMS6 OCC_TERM("occg") OCC_TERM("occh") OCC_TERM("occi") OCC_TERM("occj") OCC_TERM("occk") OCC_TERM("occl")
// p and the occluder centres are in world space, while n and l must be in the frame tf leads to.
// Mixing the frames still compiles but darkens the wrong side. The text has to stand after one of
// the occ definitions and before main, because GLSL knows a function only from its declaration on.
// The terms are each clamped at 0 from below, but the sum has no upper limit.
#define OCC_SUM(terms)                                          \
  "float occlusion(vec3 p, vec3 n, vec3 l, mat3 tf) {\n"        \
  "  float s = 0.0;\n" terms "  return s;\n"                    \
  "}\n"

// sh_diff and its occluder variants.
#define FS_DIFF_MAIN(occlusion)                                            \
  "uniform vec4 globalcolor;\n"                                            \
  "uniform vec3 lightdir;\n"                                               \
  "void main() {\n"                                                        \
  "  if (wpos.z < 0.0) discard;\n"                                         \
  "  vec3 n = normalize(nrm);\n"                                           \
  "  float f = dot(n, lightdir) * 0.3 + 0.7" occlusion ";\n"               \
  "  gl_FragColor = vec4(globalcolor.rgb * f, globalcolor.a);\n"           \
  "}\n"
// The argument is pasted straight after 0.7, so it is either empty or begins with a minus. Without
// it the light factor runs from 0.4, facing away, to 1.0, facing the light. The texel is taken as
// premultiplied: colour 0.4 at alpha 0.5 is 0.8 in truth, and highlightcolor 2 makes that (0.8 -
// 0.5) x 2 + 0.5 = 1.1, stored back as 0.55. A highlightcolor of 1 changes nothing. Whatever lies
// below the floor is discarded by its true height, also while the mirror image is drawn.
#define FS_DIFFTEX_MAIN(occlusion)                                                     \
  FS_CONTRAST                                                                          \
  "uniform vec4 globalcolor;\n"                                                        \
  "uniform vec4 highlightcolor;\n"                                                     \
  "uniform vec3 lightdir;\n"                                                           \
  "uniform sampler2D texture0;\n"                                                      \
  "void main() {\n"                                                                    \
  "  if (wpos.z < 0.0) discard;\n"                                                     \
  "  vec3 n = normalize(nrm);\n"                                                       \
  "  float f = dot(n, lightdir) * 0.3 + 0.7" occlusion ";\n"                           \
  "  vec4 t = contrast(texture2D(texture0, gl_TexCoord[0].st), highlightcolor);\n"     \
  "  gl_FragColor = vec4(globalcolor.rgb * f, globalcolor.a) * t;\n"                   \
  "}\n"
// Bump rows: the normal from "texture1", the light in the tangent frame.
#define FS_BUMP_MAIN(occlusion)                                                        \
  FS_CONTRAST                                                                          \
  "varying vec3 tng;\n"                                                                \
  "uniform vec4 globalcolor;\n"                                                        \
  "uniform vec4 highlightcolor;\n"                                                     \
  "uniform vec3 lightdir;\n"                                                           \
  "uniform sampler2D texture0;\n"                                                      \
  "uniform sampler2D texture1;\n"                                                      \
  "void main() {\n"                                                                    \
  "  if (wpos.z < 0.0) discard;\n"                                                     \
  "  vec3 n = normalize(nrm);\n"                                                       \
  "  vec3 t = normalize(tng);\n"                                                       \
  "  mat3 tf = mat3(t, cross(n, t), n);\n"                                             \
  "  vec3 bn = normalize(texture2D(texture1, gl_TexCoord[0].st).xyz * 2.0 - 1.0);\n"  \
  "  vec3 tl = lightdir * tf;\n"                                                       \
  "  float f = dot(bn, tl) * 0.3 + 0.7" occlusion ";\n"                                \
  "  vec4 c = contrast(texture2D(texture0, gl_TexCoord[0].st), highlightcolor);\n"     \
  "  gl_FragColor = vec4(globalcolor.rgb * f, globalcolor.a) * c;\n"                   \
  "}\n"

// Relies on wpos, n and lightdir being in scope where it is pasted. Normal and light are both in
// world space here, so the frame is the identity.
#define MINUS_OCCLUSION " - occlusion(wpos, n, lightdir, mat3(1.0))"
// The bump form: bn and tl are already in the tangent frame, so tf has to bring the occluder
// directions there too. Passing n or lightdir instead would mix two frames.
#define MINUS_OCCLUSION_BUMP " - occlusion(wpos, bn, tl, tf)"

// The empty argument leaves the plain light factor, so the program needs no occluder values at
// all.
const char fs_diff[] = FS_OBJECT_IN FS_DIFF_MAIN("");
// Shared by two rows, one with vs_textured and one with vs_tcgen. It reads gl_TexCoord[0] without
// knowing whether it came from an array or was computed, so a change here shows in both.
const char fs_difftex[] = FS_OBJECT_IN FS_DIFFTEX_MAIN("");

// Gives what fs_ground_ao4 and its fellows give where nothing darkens the floor: black with alpha
// 0.
const char fs_ground[] =
    "varying vec3 wpos;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(0.0);\n"
    "}\n";

// The darkness goes into alpha over black, so blending by alpha darkens what is already there. The
// light direction is fixed, and lightdir is not consulted. For a sphere of radius 1 with its
// centre 2 above the point: d = 2, lb is about 0.854 and k = 1/3, so the term is 0.854 x 3 / 27 x
// 1.3, about 0.12. At height 1, where the sphere touches the floor, it grows to about 0.28.
#define FS_GROUND_AO(terms)                                                     \
  "varying vec3 wpos;\n" FS_OCCLUDERS FS_OCC_FLOOR OCC_SUM(terms)               \
  "void main() {\n"                                                             \
  "  float s = occlusion(wpos, vec3(0.0, 0.0, 1.0),\n"                          \
  "                      normalize(vec3(0.0, 0.701, 0.701)), mat3(1.0));\n"     \
  "  gl_FragColor = vec4(0.0, 0.0, 0.0, s);\n"                                  \
  "}\n"
// Every term is evaluated for every pixel, with no early way out, so the cost grows with the
// number of terms; hence three sizes of the same text.
const char fs_ground_ao4[] = FS_GROUND_AO(OCC_TERMS4);
const char fs_ground_ao6[] = FS_GROUND_AO(OCC_TERMS6);
// Since no term is below 0, this sum is at least as dark as the shorter ones for the same slots.
const char fs_ground_ao12[] = FS_GROUND_AO(OCC_TERMS12);

// The order of the pieces is fixed by GLSL's rule that names are declared before use: inputs,
// occluder uniforms, occ, occlusion, then main. With a radius of 1 and the centre 2 away along
// both the normal and the light, a term is 3 / 2.6 cubed x 0.9 - 0.005, about 0.149. The
// subtraction cuts faint terms to 0: at distance 20 the product is only about 0.002, so a distant
// sphere leaves no trace.
const char fs_diff_ao4[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS4) FS_DIFF_MAIN(MINUS_OCCLUSION);
// A sphere wholly behind the surface's plane adds nothing, because dot(n, rp) + r is then negative
// and the term is clamped to 0.
const char fs_diff_ao6[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS6) FS_DIFF_MAIN(MINUS_OCCLUSION);
// An object may stand in its own occluder list without harm if it is that sphere: on its surface
// rp is -r times the normal, so dot(n, rp) + r is 0.
const char fs_diff_ao12[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS12) FS_DIFF_MAIN(MINUS_OCCLUSION);
// The soft form averages the sphere's near and far side over the surface's plane. For radius 1
// with the centre 2 away along normal and light, m = (3 + 1) / 2 = 2, and the term is 2 / 27 x 3 -
// 0.005, about 0.217. With the centre in the plane itself only the near half counts, and m = 0.5.
const char fs_difftex_ao4[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_SOFT OCC_SUM(OCC_TERMS4) FS_DIFFTEX_MAIN(MINUS_OCCLUSION);
// Same occ as the four-term text, so between these two only the number of spheres changes and not
// the weight of each.
const char fs_difftex_ao6[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_SOFT OCC_SUM(OCC_TERMS6) FS_DIFFTEX_MAIN(MINUS_OCCLUSION);
// Uses the object formula rather than the soft one of the four- and six-term texts. The same
// sphere therefore weighs differently here: about 0.149 against 0.217 in the example of radius 1
// at distance 2. A change to FS_OCC_SOFT does not reach this text.
const char fs_difftex_ao12[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS12) FS_DIFFTEX_MAIN(MINUS_OCCLUSION);

// tf has the tangent, the cross product and the normal as columns, and lightdir * tf is the
// light's share along each of them. A flat texel (0.5, 0.5, 1) decodes to (0, 0, 1), so bn picks
// the share along the normal and the result equals that of fs_difftex. This holds while the
// tangent is at right angles to the normal.
const char fs_difftex_bump[] = FS_OBJECT_IN FS_BUMP_MAIN("");
// Turning the occluder directions by tf keeps their lengths and angles, so a flat normal map gives
// the same darkening as fs_difftex_ao4; both use the soft formula.
const char fs_difftex_ao4_bump[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_SOFT OCC_SUM(OCC_TERMS4) FS_BUMP_MAIN(MINUS_OCCLUSION_BUMP);
// Relates to fs_difftex_ao6 in the same way; keep the occ formula of the two alike if flat and
// bumped surfaces are to match.
const char fs_difftex_ao6_bump[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_SOFT OCC_SUM(OCC_TERMS6) FS_BUMP_MAIN(MINUS_OCCLUSION_BUMP);
// Takes the soft formula although fs_difftex_ao12 takes the object one, so with twelve occluders
// the bumped and the plain text differ in darkness even over a flat normal map.
const char fs_difftex_ao12_bump[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_SOFT OCC_SUM(OCC_TERMS12) FS_BUMP_MAIN(MINUS_OCCLUSION_BUMP);

// The floor mirror: the mirrored scene from the screen copy, fogged.
const char fs_copy[] =
    "uniform vec4 backgroundcolor;\n"
    "uniform vec4 fogcolor;\n"
    "uniform sampler2D texture0;\n"
    "varying vec4 clip;\n"
    "varying vec3 epos;\n"
    "void main() {\n"
    "  vec4 t = texture2D(texture0, (clip.xy / clip.w + 1.0) * 0.5);\n"
    "  float fog = exp(length(epos) * fogcolor.w);\n"
    "  vec3 c = (1.0 - t.a) * gl_Color.rgb * fog + fogcolor.rgb * (1.0 - fog) +\n"
    "           backgroundcolor.rgb;\n"
    "  gl_FragColor = vec4(c, fog * backgroundcolor.a);\n"
    "}\n";

// The eye-space normal's z is 1 where the surface faces the viewer and falls to 0 at the outline,
// so the shape fades to black at its rim; a surface turned away gives a negative colour, which a
// normalised target stores as 0. Alpha is not scaled, so the rim is as opaque as the middle. The
// colour comes from the vertex, unlike in the lit texts, which read globalcolor.
const char fs_ghost[] =
    "varying vec3 wpos;\n"
    "varying vec3 enrm;\n"
    "void main() {\n"
    "  if (wpos.z < 0.0) discard;\n"
    "  gl_FragColor = vec4(gl_Color.rgb * normalize(enrm).z, gl_Color.a);\n"
    "}\n";

// The simple programs: the light's scale and offset come from "lightfov".
const char fs_simp[] = FS_OBJECT_IN
    "uniform vec4 globalcolor;\n"
    "uniform vec4 lightfov;\n"
    "uniform vec3 lightdir;\n"
    "void main() {\n"
    "  float f = dot(normalize(nrm), lightdir) * lightfov.x + lightfov.y;\n"
    "  gl_FragColor = vec4(globalcolor.rgb * f, globalcolor.a);\n"
    "}\n";

// With lightfov (0.3, 0.7) the light factor is the one fs_difftex has built in; other values
// change the range from outside. Nothing is discarded below the floor here, so a part that dips
// under z = 0 has to be hidden by other means.
const char fs_simptex[] = FS_OBJECT_IN FS_CONTRAST
    "uniform vec4 globalcolor;\n"
    "uniform vec4 highlightcolor;\n"
    "uniform vec4 lightfov;\n"
    "uniform vec3 lightdir;\n"
    "uniform sampler2D texture0;\n"
    "void main() {\n"
    "  float f = dot(normalize(nrm), lightdir) * lightfov.x + lightfov.y;\n"
    "  vec4 t = contrast(texture2D(texture0, gl_TexCoord[0].st), highlightcolor);\n"
    "  gl_FragColor = vec4(globalcolor.rgb * f, globalcolor.a) * t;\n"
    "}\n";

// The sky dome and the sun: the texel times "globalcolor". The sky texture holds
// half the sky's colour and the dome is drawn with (2, 2, 2): the uniform keeps the
// 2 that the pipeline's colour would lose (vertex colours are clamped to 1), which
// showed the dome at half the background, a flat grey band with a hard edge where
// the floor's fog meets the horizon in the full background colour. No contrast:
// the sky texture's alpha is 0, which would take every colour with it.
const char fs_topsimptex[] = FS_OBJECT_IN
    "uniform vec4 globalcolor;\n"
    "uniform sampler2D texture0;\n"
    "void main() {\n"
    "  gl_FragColor = globalcolor * texture2D(texture0, gl_TexCoord[0].st);\n"
    "}\n";

// Two lights are added. The first reaches round the whole object: with lightfov (0.3, 0.7) it
// never drops below 0.4 of ambient_color. The sun only counts on surfaces turned towards it. With
// ambient 0.5 and sun 0.6 from the same direction, a facing surface gets 0.5 + 0.6 = 1.1 and one
// facing away 0.2. Nothing caps the sum, so a normalised target cuts it at 1. The piece reads nrm
// and must follow FS_OBJECT_IN.
#define FS_SIMPD_LIGHT                                                             \
  "uniform vec4 globalcolor;\n"                                                    \
  "uniform vec4 lightfov;\n"                                                       \
  "uniform vec4 ambient_color;\n"                                                  \
  "uniform vec4 sun_color;\n"                                                      \
  "uniform vec3 lightdir;\n"                                                       \
  "uniform vec3 lightdir_sun;\n"                                                   \
  "vec4 sunlit() {\n"                                                              \
  "  vec3 n = normalize(nrm);\n"                                                   \
  "  float f = dot(n, lightdir) * lightfov.x + lightfov.y;\n"                      \
  "  vec3 light = ambient_color.rgb * f + sun_color.rgb * max(dot(n, lightdir_sun), 0.0);\n" \
  "  return vec4(globalcolor.rgb * light, globalcolor.a);\n"                       \
  "}\n"

// The lights touch only the colour; alpha passes through from globalcolor, so lighting never
// changes how see-through the object is.
const char fs_simpd[] = FS_OBJECT_IN FS_SIMPD_LIGHT
    "void main() {\n"
    "  gl_FragColor = sunlit();\n"
    "}\n";

// The texel stays premultiplied through contrast(), so it scales colour and alpha alike. A texel
// with alpha 0 comes out black whatever its colour, since contrast() multiplies by alpha last;
// max(t.a, 0.0001) keeps the division before that finite.
const char fs_simpdtex[] = FS_OBJECT_IN FS_SIMPD_LIGHT FS_CONTRAST
    "uniform vec4 highlightcolor;\n"
    "uniform sampler2D texture0;\n"
    "void main() {\n"
    "  gl_FragColor = sunlit() *\n"
    "                 contrast(texture2D(texture0, gl_TexCoord[0].st), highlightcolor);\n"
    "}\n";

// A stain stamp: two blob values (here and one step along), added into the atlas.
const char fs_stain[] =
    "float blob(vec2 q, vec3 v) {\n"
    "  vec3 c = cross(vec3(q, 0.0), v);\n"
    "  return (1.0 / (dot(q, q) + dot(c, c) + 0.1) - 1.0 / 1.1) * 0.03;\n"
    "}\n"
    "void main() {\n"
    "  vec3 p = gl_TexCoord[0].xyz;\n"
    "  vec3 v = gl_TexCoord[1].xyz;\n"
    "  gl_FragColor = vec4(blob(p.xy, v), blob(p.xy + vec2(p.z, p.z), v), 0.0, 0.0);\n"
    "}\n";

// The atlas onto the floor: the two blob values give the edge and its relief.
const char fs_staincopy[] =
    "uniform sampler2D texture0;\n"
    "void main() {\n"
    "  vec2 ab = texture2D(texture0, gl_TexCoord[0].st).xy * 8.0;\n"
    "  float delta = 1.0 / (ab.y - 0.01) - 1.0 / (ab.x - 0.01);\n"
    "  float a = ab.x - 0.2;\n"
    "  if (a < 0.0) discard;\n"
    "  gl_FragColor = vec4(gl_Color.rgb * (delta * 0.3 + 0.7) * 1.3, a * 12.0);\n"
    "}\n";

// Blood fluid: a field summed over the drop (and its linked drops), cut at 0.2, lit
// by its slope towards the light. A drop at rest has no direction to stretch along:
// its second term takes the plain offset, so it is round.
#define FS_BLOOD_HEAD                                                             \
  "uniform vec3 lightdir;\n"                                                      \
  "uniform vec4 mirrorcolor;\n"                                                   \
  "varying vec3 epos;\n"                                                          \
  "varying vec3 d0;\n"                                                            \
  "varying vec3 d1;\n"                                                            \
  "varying vec3 d2;\n"                                                            \
  "varying vec3 d3;\n"                                                            \
  "varying vec4 radii;\n"                                                         \
  "varying vec3 evel;\n"                                                          \
  "float drop(vec3 f, vec3 c, float r) {\n"                                       \
  "  float q = r * r;\n"                                                          \
  "  vec2 s = evel.xy * r;\n"                                                     \
  "  float fz = abs(f.z) > 0.00001 ? f.z : -0.00001;\n"                           \
  "  vec3 p = f * (c.z / fz) - c;\n"                                              \
  "  vec2 a = p.xy + 0.3 * s;\n"                                                  \
  "  vec2 e = p.xy - 0.7 * s;\n"                                                  \
  "  float sl = length(s);\n"                                                     \
  "  vec2 g = e;\n"                                                               \
  "  if (sl > 0.00001) {\n"                                                       \
  "    vec2 sd = s / sl;\n"                                                       \
  "    float along = dot(e, sd) / sl / length(evel.xy);\n"                        \
  "    float across = (e.x * sd.y - e.y * sd.x) / sl * (along + 0.2) * 10.0;\n"   \
  "    g = vec2(along, across);\n"                                                \
  "  }\n"                                                                         \
  "  return (q / (dot(a, a) + 0.1 * q) * 1.2 + q / (dot(g, g) + 0.1 * q)) * 0.13;\n" \
  "}\n"
#define FS_BLOOD_MAIN                                                             \
  "void main() {\n"                                                               \
  "  float sum = field(epos);\n"                                                  \
  "  if (sum < 0.2) discard;\n"                                                   \
  "  vec2 ld = (gl_ModelViewMatrix * vec4(lightdir, 0.0)).xy;\n"                  \
  "  ld /= max(length(ld), 0.00001);\n"                                           \
  "  float sum2 = field(epos + vec3(ld * 0.001, 0.0));\n"                         \
  "  float delta = 1.0 / (sum2 - 0.1) - 1.0 / (sum - 0.1);\n"                     \
  "  vec3 c = gl_Color.rgb * (delta * 0.4 + 0.7) * 1.3 * mirrorcolor.rgb;\n"      \
  "  gl_FragColor = vec4(c, mirrorcolor.a * gl_Color.a);\n"                       \
  "}\n"

// Adding the fields makes neighbouring drops run together: two that give 0.12 each at a pixel are
// both below the cut alone, but 0.24 together is drawn, which fills the gap with a bridge. A
// linked drop of radius 0 adds nothing away from its own centre, so it can stand for no link. Each
// drop is measured in the plane of its own depth: drop() lengthens the view ray to c.z before it
// compares positions.
const char fs_blood[] = FS_BLOOD_HEAD
    "float field(vec3 f) {\n"
    "  return drop(f, d0, radii.x) + drop(f, d1, radii.y) + drop(f, d2, radii.z) +\n"
    "         drop(f, d3, radii.w);\n"
    "}\n" FS_BLOOD_MAIN;

// One drop without links. At rest both terms use the same offset, so at distance x radii from the
// centre the field is 2.2 / (x squared + 0.1) x 0.13, which falls to 0.2 at about x = 1.15. The
// quad that vs_blood spans with the normals must reach at least that far, or the drop gets
// straight edges. Very small drops arrive with alpha 0 from vs_blood and leave no colour under
// alpha blending.
const char fs_blood_1[] = FS_BLOOD_HEAD
    "float field(vec3 f) {\n"
    "  return drop(f, d0, radii.x);\n"
    "}\n" FS_BLOOD_MAIN;

// vs_shadow hands over nothing but the position, so there is nothing to shade with and all four
// channels are zero.
const char fs_shadow[] =
    "void main() {\n"
    "  gl_FragColor = vec4(0.0);\n"
    "}\n";

// The shadow's colour fades into the fog with the distance from the eye, so a far shadow does not
// stand out from the fogged floor. fogcolor.w has to be negative for that: with -0.1, a point 10
// away keeps exp(-1), about 0.37, of its own colour, and the fog gives the rest. epos is taken
// after the slide onto the floor, so the distance is the shadow's and not the object's.
const char fs_shadow_floor[] =
    "uniform vec4 backgroundcolor;\n"
    "uniform vec4 fogcolor;\n"
    "uniform sampler2D texture0;\n"
    "varying vec3 epos;\n"
    "void main() {\n"
    "  float fog = exp(length(epos) * fogcolor.w);\n"
    "  gl_FragColor = gl_Color * fog + fogcolor * (1.0 - fog);\n"
    "}\n";

// Motion blur: eight frames weighted newest first, a softening pass, and the
// final mix of the sharp frame with the soft one.
const char fs_combine[] =
    "uniform sampler2D s0, s1, s2, s3, s4, s5, s6, s7;\n"
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  vec4 a = texture2D(s0, uv);\n"
    "  vec4 b = texture2D(s1, uv);\n"
    "  vec4 c = texture2D(s2, uv);\n"
    "  vec4 d = texture2D(s3, uv);\n"
    "  vec4 e = texture2D(s4, uv);\n"
    "  vec4 f = texture2D(s5, uv);\n"
    "  vec4 g = texture2D(s6, uv);\n"
    "  vec4 h = texture2D(s7, uv);\n"
    "  vec3 rgb = (8.0 * a.rgb + 7.0 * b.rgb + 6.0 * c.rgb + 5.0 * d.rgb + 4.0 * e.rgb +\n"
    "              3.0 * f.rgb + 2.0 * g.rgb + h.rgb) / 36.0;\n"
    "  float alpha = max(max(max(a.a, b.a), max(c.a, d.a)), max(max(e.a, f.a), max(g.a, h.a)));\n"
    "  gl_FragColor = vec4(rgb, alpha);\n"
    "}\n";

// Averages four samples set diagonally around the pixel. The offset is a fraction of the picture,
// not a pixel count: 0.004 is about 4 pixels at a width of 1024, so the blur keeps its look when
// the size changes. Alpha is averaged too, which gives the soft edge that fs_final uses as its
// mixing weight.
const char fs_smooth[] =
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  gl_FragColor = (texture2D(s0, uv + vec2(0.004, 0.004)) +\n"
    "                  texture2D(s0, uv + vec2(-0.004, 0.004)) +\n"
    "                  texture2D(s0, uv + vec2(0.004, -0.004)) +\n"
    "                  texture2D(s0, uv + vec2(-0.004, -0.004))) * 0.25;\n"
    "}\n";

// s2 holds the sharp frame and s0 the soft one. The square of the soft alpha sets the mix: at
// alpha 0.5 a quarter of the soft colour enters, at 1 all of it, at 0 none. The alpha written is
// doubled, so it already reaches 1 at a soft alpha of 0.5, and a normalised target cuts anything
// above.
const char fs_final[] =
    "uniform sampler2D s0;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  vec4 sharp = texture2D(s2, uv);\n"
    "  vec4 soft = texture2D(s0, uv);\n"
    "  gl_FragColor = vec4(sharp.rgb + (soft.rgb - sharp.rgb) * soft.a * soft.a, soft.a * 2.0);\n"
    "}\n";

// Relief from the luminance slope of the eight neighbours.
const char fs_bumpmap[] =
    "uniform vec4 param;\n"
    "uniform vec2 step;\n"
    "uniform sampler2D texture0;\n"
    "float lum(float ds, float dt) {\n"
    "  vec3 c = texture2D(texture0, gl_TexCoord[0].st + vec2(ds, dt) * step).rgb;\n"
    "  return dot(c, vec3(0.2126, 0.7152, 0.0722)) * 255.0 + 0.5;\n"
    "}\n"
    "void main() {\n"
    "  float nx = lum(-1.0, -1.0) + lum(0.0, -1.0) + lum(1.0, -1.0) -\n"
    "             lum(-1.0, 1.0) - lum(0.0, 1.0) - lum(1.0, 1.0);\n"
    "  float ny = lum(1.0, -1.0) + lum(1.0, 0.0) + lum(1.0, 1.0) -\n"
    "             lum(-1.0, -1.0) - lum(-1.0, 0.0) - lum(-1.0, 1.0);\n"
    "  float shade = (nx * param.x + ny * param.y + param.w) / sqrt(nx * nx + ny * ny + param.z);\n"
    "  vec4 t = texture2D(texture0, gl_TexCoord[0].st);\n"
    "  gl_FragColor = vec4(t.rgb * shade / 255.0, 1.0);\n"
    "}\n";

// Leaves the colour alone and stores in alpha how far the pixel is from the focus, the weight by
// which fs_gaussian can blur. The depth is the raw value of the depth texture, which is not linear
// in distance under a perspective view, so focus_depth must be given on the same scale. With focus
// 0.9, depth 0.95 and fstop 10 the alpha is 0.5. Nearer and farther than the focus count alike.
const char fs_depthfilter[] =
    "uniform sampler2D texture0;\n"
    "uniform sampler2D depth_tex;\n"
    "uniform float focus_depth;\n"
    "uniform float fstop;\n"
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  float depth = texture2D(depth_tex, uv).r;\n"
    "  gl_FragColor = vec4(texture2D(texture0, uv).rgb, abs(focus_depth - depth) * fstop);\n"
    "}\n";

// The weights are 4/16 in the centre, 2/16 at the sides and 1/16 in the corners, and add up to 1.
// With FilterSwitch at 1 each texel is also weighted by the smaller of its alpha and the centre's,
// so a texel of alpha 0 does not spill into its neighbours; the weights are not evened out
// afterwards, so a uniform alpha of 0.5 halves the colour and leaves alpha 0.25. Any other value
// blurs the colour plainly and scales the centre's alpha by 1 - FilterSwitch. WinCoord is the
// picture's size in texels and must not be 0.
const char fs_gaussian[] =
    "uniform sampler2D texture0;\n"
    "uniform float FilterSwitch;\n"
    "uniform vec2 WinCoord;\n"
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  vec2 px = 1.0 / WinCoord;\n"
    "  vec4 centre = texture2D(texture0, uv);\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int i = -1; i <= 1; i++) {\n"
    "    for (int j = -1; j <= 1; j++) {\n"
    "      vec4 t = texture2D(texture0, uv + vec2(float(i), float(j)) * px);\n"
    "      float w = (2.0 - abs(float(i))) * (2.0 - abs(float(j))) / 16.0;\n"
    "      if (FilterSwitch == 1.0) sum += t * (w * min(t.a, centre.a));\n"
    "      else sum.rgb += t.rgb * w;\n"
    "    }\n"
    "  }\n"
    "  if (FilterSwitch != 1.0) sum.a = (1.0 - FilterSwitch) * centre.a;\n"
    "  gl_FragColor = sum;\n"
    "}\n";

// Each eye's picture gives one channel: red from texture0, blue from texture1, with green left at
// 0 so that neither filter lets the other picture through. Only those channels are read, so
// something pure blue in texture0 is black for that eye.
const char fs_anaglyph[] =
    "uniform sampler2D texture0;\n"
    "uniform sampler2D texture1;\n"
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  gl_FragColor = vec4(texture2D(texture0, uv).r, 0.0, texture2D(texture1, uv).b, 1.0);\n"
    "}\n";

// Copies alpha along with the colour, so with blending switched on the picture's alpha still has
// its effect.
const char fs_texture[] =
    "uniform sampler2D texture0;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texture0, gl_TexCoord[0].st);\n"
    "}\n";

// ------------------------------------------------------------- ray tracing

// The library of the ray-trace rows: the background seen along a ray (the fogged
// floor below the horizon, the sky texture above it), the Fresnel factor and the
// shading of one hit.
const char rt_shared[] =
    "uniform vec4 floorcolor;\n"
    "uniform vec4 fogcolor;\n"
    "uniform vec4 primcounts;\n"
    "uniform vec4 startcursor;\n"
    "uniform sampler2D skytexture;\n"
    "vec3 eye_position() {\n"
    "  vec4 e = gl_ModelViewMatrixInverse * vec4(0.0, 0.0, 0.0, 1.0);\n"
    "  return e.xyz / e.w;\n"
    "}\n"
    "vec3 background(vec3 p, vec3 d) {\n"
    "  if (d.z < 0.0) {\n"
    "    float t = max(-p.z / d.z, 0.0);\n"
    "    float fog = exp(t * fogcolor.w);\n"
    "    return floorcolor.rgb * fog + fogcolor.rgb * (1.0 - fog);\n"
    "  }\n"
    "  return texture2D(skytexture, d.xy * (1.0 - abs(d.z)) * 0.5 + 0.5).rgb * 2.0;\n"
    "}\n"
    "float fresnel(vec3 n, vec3 d) {\n"
    "  float c = clamp(1.0 + dot(n, d), 0.0, 1.0);\n"
    "  c *= c;\n"
    "  return 0.1 + 0.9 * c * c;\n"
    "}\n"
    "void add_hit(inout vec3 acc, inout float refl, vec3 col, vec3 n, vec3 d) {\n"
    "  float f = fresnel(n, d);\n"
    "  acc += col * (1.0 - f) * (n.z * 0.5 + 0.5) * refl;\n"
    "  refl *= f;\n"
    "}\n";

// The ray has to be normalised here, because background() takes its length along d as a distance
// for the fog and uses d.z as a sine. From a height of 2 with d.z = -0.5 the floor is met at t =
// 4. Above the horizon, straight up reads the middle of the sky texture and the horizon its
// inscribed circle; the texel is doubled because the texture holds half the colour. eye_position()
// and background() come from rt_shared, which the table row puts in front.
const char fs_raytrace[] =
    "varying vec3 ray;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(background(eye_position(), normalize(ray)), 1.0);\n"
    "}\n";

// Serves both the sphere and the capsule row, since the two vertex texts deliver the same
// varyings. d runs from the eye to the mirror point and rd on to the object. The mirror sets the
// starting weight: the Fresnel factor is 0.1 head-on and 1 at a grazing angle. add_hit() must come
// before the background, because it reduces refl to what the object passes on: head-on at both
// surfaces, the object enters with 0.1 x 0.9 = 0.09 and the background behind it with 0.01.
const char fs_reflection[] =
    "uniform vec4 globalcolor;\n"
    "uniform vec4 lightfov;\n"
    "uniform vec3 lightdir;\n"
    "uniform vec4 reflectorsphere;\n"
    "varying vec3 wpos;\n"
    "varying vec3 nrm;\n"
    "varying vec3 rpos;\n"
    "varying vec3 rnrm;\n"
    "void main() {\n"
    "  vec3 n = normalize(nrm);\n"
    "  vec3 m = normalize(rnrm);\n"
    "  vec3 d = normalize(rpos - eye_position());\n"
    "  vec3 rd = reflect(d, m);\n"
    "  float refl = fresnel(m, d);\n"
    "  vec3 acc = vec3(0.0);\n"
    "  float f = dot(n, lightdir) * lightfov.x + lightfov.y;\n"
    "  add_hit(acc, refl, globalcolor.rgb * f, n, rd);\n"
    "  acc += background(wpos, reflect(rd, n)) * refl;\n"
    "  gl_FragColor = vec4(acc, globalcolor.a);\n"
    "}\n";

// Only the background is mirrored here, not the other objects. The Fresnel factor goes into alpha,
// so with alpha blending a surface seen head-on shows a tenth of the reflection and one seen at a
// grazing angle all of it. The ray starts at the surface, so the floor part is fogged by the
// distance from there and not from the eye.
const char fs_refbackground[] =
    "uniform vec4 globalcolor;\n"
    "uniform vec4 konstant;\n"
    "varying vec3 wpos;\n"
    "varying vec3 nrm;\n"
    "void main() {\n"
    "  vec3 n = normalize(nrm);\n"
    "  vec3 d = normalize(wpos - eye_position());\n"
    "  gl_FragColor = vec4(background(wpos, reflect(d, n)) * globalcolor.rgb,\n"
    "                      fresnel(n, d) * globalcolor.a);\n"
    "}\n";

// Has to be the last statement of main, after gl_FragColor is set as a whole, and needs n and wpos
// in scope. The functions come from rt_shared, so a row using this must name it as its library.
// The value is what fs_refbackground leaves over at full globalcolor alpha: 0.9 head-on, 0 at the
// rim, so the object's own colour gives way exactly where the reflection gains.
#define SHINY_ALPHA "  gl_FragColor.a = 1.0 - fresnel(n, normalize(wpos - eye_position()));\n"

// Lit just like fs_diff_ao12, but main is written out because FS_DIFF_MAIN closes its own brace
// and would leave no place for SHINY_ALPHA. A change to the light there must be repeated here.
// globalcolor's alpha has no effect, as alpha is taken up by the reflection.
const char fs_diff_ao12_shiny[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS12)
    "uniform vec4 globalcolor;\n"
    "uniform vec3 lightdir;\n"
    "void main() {\n"
    "  if (wpos.z < 0.0) discard;\n"
    "  vec3 n = normalize(nrm);\n"
    "  float f = dot(n, lightdir) * 0.3 + 0.7" MINUS_OCCLUSION ";\n"
    "  gl_FragColor = vec4(globalcolor.rgb * f, 1.0);\n"
    SHINY_ALPHA
    "}\n";

// The texel's alpha is not passed on, yet it still counts: contrast() returns premultiplied
// colour, so a half transparent texel appears at half brightness instead of letting something
// through.
const char fs_difftex_ao12_shiny[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS12) FS_CONTRAST
    "uniform vec4 globalcolor;\n"
    "uniform vec4 highlightcolor;\n"
    "uniform vec3 lightdir;\n"
    "uniform sampler2D texture0;\n"
    "void main() {\n"
    "  if (wpos.z < 0.0) discard;\n"
    "  vec3 n = normalize(nrm);\n"
    "  float f = dot(n, lightdir) * 0.3 + 0.7" MINUS_OCCLUSION ";\n"
    "  vec4 t = contrast(texture2D(texture0, gl_TexCoord[0].st), highlightcolor);\n"
    "  gl_FragColor = vec4(globalcolor.rgb * f * t.rgb, 1.0);\n"
    SHINY_ALPHA
    "}\n";

// The light uses the bumped normal bn, but SHINY_ALPHA uses the smooth n, so the strength of the
// reflection follows the object's shape and not its relief. The occluder formula is the object
// one, where fs_difftex_ao12_bump takes the soft one.
const char fs_difftexbump_ao12_shiny[] =
    FS_OBJECT_IN FS_OCCLUDERS FS_OCC_OBJECT OCC_SUM(OCC_TERMS12) FS_CONTRAST
    "varying vec3 tng;\n"
    "uniform vec4 globalcolor;\n"
    "uniform vec4 highlightcolor;\n"
    "uniform vec3 lightdir;\n"
    "uniform sampler2D texture0;\n"
    "uniform sampler2D texture1;\n"
    "void main() {\n"
    "  if (wpos.z < 0.0) discard;\n"
    "  vec3 n = normalize(nrm);\n"
    "  vec3 t = normalize(tng);\n"
    "  mat3 tf = mat3(t, cross(n, t), n);\n"
    "  vec3 bn = normalize(texture2D(texture1, gl_TexCoord[0].st).xyz * 2.0 - 1.0);\n"
    "  vec3 tl = lightdir * tf;\n"
    "  float f = dot(bn, tl) * 0.3 + 0.7" MINUS_OCCLUSION_BUMP ";\n"
    "  vec4 c = contrast(texture2D(texture0, gl_TexCoord[0].st), highlightcolor);\n"
    "  gl_FragColor = vec4(globalcolor.rgb * f * c.rgb, 1.0);\n"
    SHINY_ALPHA
    "}\n";

// The reflected-object rows: the ray reflected at the drawn surface meets the
// nearest of "ocount" objects, which is shaded and reflects once more into the
// background; no hit leaves the surface to the other passes.
#define FS_RT_OBJECTS_HEAD                                                   \
  "uniform vec4 globalcolor;\n"                                              \
  "uniform vec4 konstant;\n"                                                 \
  "varying vec3 wpos;\n"                                                     \
  "varying vec3 nrm;\n"
// Closes the main that FS_RT_RAY opens, and expects best, hn, hc and d to be filled in between.
// refl starts at 1 here, so the first surface's own Fresnel factor is not part of the colour. The
// depth is made from the length of the reflected ray: 0.1 away gives 0.05, 0.9 gives 0.09, and it
// never reaches 0.1. Nearer reflected objects thus win the depth test when several draws cover the
// same surface.
#define FS_RT_OBJECTS_END                                                    \
  "  if (best < 0.0) discard;\n"                                             \
  "  vec3 hp = wpos + d * best;\n"                                           \
  "  vec3 acc = vec3(0.0);\n"                                                \
  "  float refl = 1.0;\n"                                                    \
  "  add_hit(acc, refl, hc.rgb, hn, d);\n"                                   \
  "  acc += background(hp, reflect(d, hn)) * refl;\n"                        \
  "  gl_FragColor = vec4(acc, globalcolor.a);\n"                             \
  "  gl_FragDepth = (1.0 - 0.1 / (best + 0.1)) * 0.1;\n"                     \
  "}\n"
// d is of unit length, since reflecting a unit vector in a unit normal keeps its length; the hit
// functions rely on this and leave out the division by its square. best = -1 means no hit yet,
// which is why each comparison asks for best < 0.0 before it compares distances.
#define FS_RT_RAY                                                            \
  "  vec3 n = normalize(nrm);\n"                                             \
  "  vec3 d = reflect(normalize(wpos - eye_position()), n);\n"               \
  "  float best = -1.0;\n"                                                   \
  "  vec3 hn = vec3(0.0, 0.0, 1.0);\n"                                       \
  "  vec4 hc = vec4(0.0);\n"

// Solves for the near intersection only. From the origin along x with a sphere of radius 1 at x =
// 5: b = -5, h = 25 - 25 + 1 = 1 and t = 5 - 1 = 4. A ray starting inside a sphere gets a negative
// t and counts as a miss, and the limit of 0.001 keeps a ray from hitting a surface it starts on.
// ocount comes from the row's prefix and must not pass 6, the size of the arrays. The uniforms are
// copied into arrays so that the loop can index them.
const char fs_raytracespheres[] = FS_RT_OBJECTS_HEAD
    "uniform vec4 s0, s1, s2, s3, s4, s5;\n"
    "uniform vec4 c0, c1, c2, c3, c4, c5;\n"
    "float hit_sphere(vec3 o, vec3 d, vec4 s) {\n"
    "  vec3 oc = o - s.xyz;\n"
    "  float b = dot(oc, d);\n"
    "  float h = b * b - dot(oc, oc) + s.w * s.w;\n"
    "  if (h < 0.0) return -1.0;\n"
    "  return -b - sqrt(h);\n"
    "}\n"
    "void main() {\n" FS_RT_RAY
    "  vec4 sp[6];\n"
    "  vec4 sc[6];\n"
    "  sp[0] = s0; sp[1] = s1; sp[2] = s2; sp[3] = s3; sp[4] = s4; sp[5] = s5;\n"
    "  sc[0] = c0; sc[1] = c1; sc[2] = c2; sc[3] = c3; sc[4] = c4; sc[5] = c5;\n"
    "  for (int i = 0; i < ocount; i++) {\n"
    "    float t = hit_sphere(wpos, d, sp[i]);\n"
    "    if (t > 0.001 && (best < 0.0 || t < best)) {\n"
    "      best = t;\n"
    "      hn = normalize(wpos + d * t - sp[i].xyz);\n"
    "      hc = sc[i];\n"
    "    }\n"
    "  }\n" FS_RT_OBJECTS_END;

// The side is solved with the parts of ray and offset at right angles to the axis. Radius 0.5,
// half length 1 on the z axis, ray from (3, 0, 0) along -x: qa = 1, qb = -3, qc = 8.75, h = 0.25,
// so t = 2.5 at z = 0, within the half length. A ray along the axis makes qa 0 and is left to the
// end spheres. The spheres are tested whole; their parts inside the tube lie behind the side's
// hit, so the smaller t drops them. ocount may be at most 4.
const char fs_raytracecylinders[] = FS_RT_OBJECTS_HEAD
    "uniform vec4 s0, s1, s2, s3;\n"
    "uniform vec4 a0, a1, a2, a3;\n"
    "uniform vec4 c0, c1, c2, c3;\n"
    // A capped cylinder: centre and radius s, unit axis and half length a; the
    // side, then the two end spheres.
    "float hit_cylinder(vec3 o, vec3 d, vec4 s, vec4 a, out vec3 n) {\n"
    "  float best = -1.0;\n"
    "  n = vec3(0.0, 0.0, 1.0);\n"
    "  vec3 oc = o - s.xyz;\n"
    "  float dd = dot(d, a.xyz);\n"
    "  float od = dot(oc, a.xyz);\n"
    "  vec3 dp = d - a.xyz * dd;\n"
    "  vec3 op = oc - a.xyz * od;\n"
    "  float qa = dot(dp, dp);\n"
    "  float qb = dot(op, dp);\n"
    "  float qc = dot(op, op) - s.w * s.w;\n"
    "  float h = qb * qb - qa * qc;\n"
    "  if (qa > 0.00000001 && h >= 0.0) {\n"
    "    float t = (-qb - sqrt(h)) / qa;\n"
    "    float z = od + t * dd;\n"
    "    if (t > 0.001 && abs(z) <= a.w) {\n"
    "      best = t;\n"
    "      n = normalize(oc + d * t - a.xyz * z);\n"
    "    }\n"
    "  }\n"
    "  for (int e = 0; e < 2; e++) {\n"
    "    vec3 q = oc - a.xyz * (e == 0 ? a.w : -a.w);\n"
    "    float b = dot(q, d);\n"
    "    float k = b * b - dot(q, q) + s.w * s.w;\n"
    "    if (k >= 0.0) {\n"
    "      float t = -b - sqrt(k);\n"
    "      if (t > 0.001 && (best < 0.0 || t < best)) {\n"
    "        best = t;\n"
    "        n = normalize(q + d * t);\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "  return best;\n"
    "}\n"
    "void main() {\n" FS_RT_RAY
    "  vec4 cs[4];\n"
    "  vec4 ca[4];\n"
    "  vec4 cc[4];\n"
    "  cs[0] = s0; cs[1] = s1; cs[2] = s2; cs[3] = s3;\n"
    "  ca[0] = a0; ca[1] = a1; ca[2] = a2; ca[3] = a3;\n"
    "  cc[0] = c0; cc[1] = c1; cc[2] = c2; cc[3] = c3;\n"
    "  for (int i = 0; i < ocount; i++) {\n"
    "    vec3 n2;\n"
    "    float t = hit_cylinder(wpos, d, cs[i], ca[i], n2);\n"
    "    if (t > 0.001 && (best < 0.0 || t < best)) {\n"
    "      best = t;\n"
    "      hn = n2;\n"
    "      hc = cc[i];\n"
    "    }\n"
    "  }\n" FS_RT_OBJECTS_END;

// Each plane the ray enters through raises tn, each it leaves through lowers tf, and the box is
// hit if the last entry comes before the first exit. For a cube from -1 to 1 and a ray from (3, 0,
// 0) along -x, the plane at x = 1 gives tn = 2 and the one at x = -1 gives tf = 4, so the hit is
// at 2. A ray parallel to a plane and outside it sets tf = -1, which always ends as a miss. The
// bounding sphere is tested first to spare most rays the six planes. ocount is 1 or 2.
const char fs_raytraceboxes[] = FS_RT_OBJECTS_HEAD
    // Eight vectors a box: colour, bounding sphere, six planes (outward normal,
    // distance: inside where dot(normal, x) <= distance).
    "uniform vec4 sa, sb, sc, sd, se, sf, sg, sh;\n"
    "uniform vec4 si, sj, sk, sl, sm, sn, so, sp;\n"
    "void clip_plane(vec4 pl, vec3 o, vec3 d, inout float tn, inout float tf,\n"
    "                inout vec3 n) {\n"
    "  float dn = dot(pl.xyz, d);\n"
    "  float dist = pl.w - dot(pl.xyz, o);\n"
    "  if (abs(dn) < 0.00000001) {\n"
    "    if (dist < 0.0) tf = -1.0;\n"
    "  } else {\n"
    "    float t = dist / dn;\n"
    "    if (dn < 0.0) {\n"
    "      if (t > tn) {\n"
    "        tn = t;\n"
    "        n = pl.xyz;\n"
    "      }\n"
    "    } else {\n"
    "      tf = min(tf, t);\n"
    "    }\n"
    "  }\n"
    "}\n"
    "float hit_box(vec3 o, vec3 d, vec4 bs, vec4 p0, vec4 p1, vec4 p2, vec4 p3,\n"
    "              vec4 p4, vec4 p5, out vec3 n) {\n"
    "  n = vec3(0.0, 0.0, 1.0);\n"
    "  vec3 oc = o - bs.xyz;\n"
    "  float b = dot(oc, d);\n"
    "  if (b * b - dot(oc, oc) + bs.w * bs.w < 0.0) return -1.0;\n"
    "  float tn = -1.0e20;\n"
    "  float tf = 1.0e20;\n"
    "  clip_plane(p0, o, d, tn, tf, n);\n"
    "  clip_plane(p1, o, d, tn, tf, n);\n"
    "  clip_plane(p2, o, d, tn, tf, n);\n"
    "  clip_plane(p3, o, d, tn, tf, n);\n"
    "  clip_plane(p4, o, d, tn, tf, n);\n"
    "  clip_plane(p5, o, d, tn, tf, n);\n"
    "  if (tn > tf || tn < 0.001) return -1.0;\n"
    "  n = normalize(n);\n"
    "  return tn;\n"
    "}\n"
    "void main() {\n" FS_RT_RAY
    "  vec3 n2;\n"
    "  float t = hit_box(wpos, d, sb, sc, sd, se, sf, sg, sh, n2);\n"
    "  if (t > 0.001) {\n"
    "    best = t;\n"
    "    hn = n2;\n"
    "    hc = sa;\n"
    "  }\n"
    "  if (ocount > 1) {\n"
    "    t = hit_box(wpos, d, sj, sk, sl, sm, sn, so, sp, n2);\n"
    "    if (t > 0.001 && (best < 0.0 || t < best)) {\n"
    "      best = t;\n"
    "      hn = n2;\n"
    "      hc = si;\n"
    "    }\n"
    "  }\n" FS_RT_OBJECTS_END;

// The number must be the row's own place in the table. Inserting a row means renumbering those
// after it; a number used twice would make two programs share one handle.
#define H(i) &program_handles[i]

}  // namespace

// Starts as all zeros, and 0 is not a valid program name in GL, so an unbuilt program can be told
// from a built one. The table rows point into this array, which lets whoever builds a row store
// its handle without knowing the index. Names do not identify a row: six rows are called
// sh_raytracespheres and differ only in their ocount prefix and handle. The table has one row more
// than this array, with null pointers, to end a walk over it.
unsigned program_handles[SHADER_PROGRAM_ROWS];

// clang-format off
ShaderProgram shader_program_table[SHADER_PROGRAM_ROWS + 1] = {
    {"", "sh_diff", H(0), nullptr, fs_diff, vs_object, 0x1, 0, 0, 0},
    {"", "sh_difftex", H(1), nullptr, fs_difftex, vs_textured, 0x1, 0, 0, 0},
    {"", "sh_ground", H(2), nullptr, fs_ground, vs_ground, 0x1, 0, 0, 0},
    {"", "sh_copy", H(3), nullptr, fs_copy, vs_screen_copy, 0x1, 0, 0, 0},
    {"", "sh_ghost", H(4), nullptr, fs_ghost, vs_ghost, 0x1, 0, 0, 0},
    {"", "sh_simp", H(5), nullptr, fs_simp, vs_object, 0x1, 0, 0, 0},
    {"", "sh_simptex", H(6), nullptr, fs_simptex, vs_textured, 0x1, 0, 0, 0},
    {"", "sh_topsimptex", H(7), nullptr, fs_topsimptex, vs_textured, 0x1, 0, 0, 0},
    {"", "sh_simpd", H(8), nullptr, fs_simpd, vs_object, 0x1, 0, 0, 0},
    {"", "sh_simpdtex", H(9), nullptr, fs_simpdtex, vs_textured, 0x1, 0, 0, 0},
    {"", "sh_stain", H(10), nullptr, fs_stain, vs_stain, 0x1, 0, 0, 0},
    {"", "sh_staincopy", H(11), nullptr, fs_staincopy, vs_screen_copy, 0x1, 0, 0, 0},
    {"", "sh_ground_ao4", H(12), nullptr, fs_ground_ao4, vs_ground, 0x20, 0, 0, 0},
    {"", "sh_ground_ao6", H(13), nullptr, fs_ground_ao6, vs_ground, 0x40, 0, 0, 0},
    {"", "sh_ground_ao12", H(14), nullptr, fs_ground_ao12, vs_ground, 0x80, 0, 0, 0},
    {"", "sh_diff_ao4", H(15), nullptr, fs_diff_ao4, vs_object, 0x20, 0, 0, 0},
    {"", "sh_diff_ao6", H(16), nullptr, fs_diff_ao6, vs_object, 0x40, 0, 0, 0},
    {"", "sh_diff_ao12", H(17), nullptr, fs_diff_ao12, vs_object, 0x80, 0, 0, 0},
    {"", "sh_difftex_ao4", H(18), nullptr, fs_difftex_ao4, vs_textured, 0x20, 0, 0, 0},
    {"", "sh_difftex_ao6", H(19), nullptr, fs_difftex_ao6, vs_textured, 0x40, 0, 0, 0},
    {"", "sh_difftex_ao12", H(20), nullptr, fs_difftex_ao12, vs_textured, 0x80, 0, 0, 0},
    {"", "sh_difftex_tcgen", H(21), nullptr, fs_difftex, vs_tcgen, 0x100, 0, 0, 0},
    {"", "sh_difftex_tcgen_ao4", H(22), nullptr, fs_difftex_ao4, vs_tcgen, 0x120, 0, 0, 0},
    {"", "sh_difftex_tcgen_ao6", H(23), nullptr, fs_difftex_ao6, vs_tcgen, 0x140, 0, 0, 0},
    {"", "sh_difftex_tcgen_ao12", H(24), nullptr, fs_difftex_ao12, vs_tcgen, 0x180, 0, 0, 0},
    {"", "sh_difftex_bump", H(25), nullptr, fs_difftex_bump, vs_bump, 0x200, 0, 0, 0},
    {"", "sh_difftex_ao4_bump", H(26), nullptr, fs_difftex_ao4_bump, vs_bump, 0x220, 0, 0, 0},
    {"", "sh_difftex_ao6_bump", H(27), nullptr, fs_difftex_ao6_bump, vs_bump, 0x240, 0, 0, 0},
    {"", "sh_difftex_ao12_bump", H(28), nullptr, fs_difftex_ao12_bump, vs_bump, 0x280, 0, 0, 0},
    {"", "sh_difftex_tcgen_bump", H(29), nullptr, fs_difftex_bump, vs_tcgen_bump, 0x300, 0, 0, 0},
    {"", "sh_difftex_tcgen_ao4_bump", H(30), nullptr, fs_difftex_ao4_bump, vs_tcgen_bump, 0x320, 0, 0, 0},
    {"", "sh_difftex_tcgen_ao6_bump", H(31), nullptr, fs_difftex_ao6_bump, vs_tcgen_bump, 0x340, 0, 0, 0},
    {"", "sh_difftex_tcgen_ao12_bump", H(32), nullptr, fs_difftex_ao12_bump, vs_tcgen_bump, 0x380, 0, 0, 0},
    {"", "sh_blood", H(33), nullptr, fs_blood, vs_blood, 0x10, 0, 0, 0},
    {"", "sh_blood_1", H(34), nullptr, fs_blood_1, vs_blood, 0x8, 0, 0, 0},
    {"", "sh_shadow", H(35), nullptr, fs_shadow, vs_shadow, 0x3, 0, 0, 0},
    {"", "sh_shadow_floor", H(36), nullptr, fs_shadow_floor, vs_shadow_floor, 0x3, 0, 0, 0},
    {"", "sh_combine", H(37), nullptr, fs_combine, vs_quad, 0x4, 0, 0, 0},
    {"", "sh_smooth", H(38), nullptr, fs_smooth, vs_quad, 0x4, 0, 0, 0},
    {"", "sh_final", H(39), nullptr, fs_final, vs_quad, 0x4, 0, 0, 0},
    {"", "sh_bumpmap", H(40), nullptr, fs_bumpmap, vs_quad, 0x400, 0, 0, 0},
    {"", "sh_depthfilter", H(41), nullptr, fs_depthfilter, vs_quad, 0x800, 0, 0, 0},
    {"", "sh_gaussian", H(42), nullptr, fs_gaussian, vs_quad, 0x800, 0, 0, 0},
    {"", "sh_anaglyph", H(43), nullptr, fs_anaglyph, vs_quad, 0x1000, 0, 0, 0},
    {"", "sh_texture", H(44), nullptr, fs_texture, vs_quad, 0x1000, 0, 0, 0},
    {"", "sh_raytrace", H(45), rt_shared, fs_raytrace, vs_raytrace, 0x2000, 0, 0, 0},
    {"", "sh_reflection", H(46), rt_shared, fs_reflection, vs_reflection, 0x2000, 0, 0, 0},
    {"", "sh_capsulereflection", H(47), rt_shared, fs_reflection, vs_capsule_reflection, 0x2000, 0, 0, 0},
    {"", "sh_refbackground", H(48), rt_shared, fs_refbackground, vs_object, 0x2000, 0, 0, 0},
    {"", "sh_diff_ao12_shiny", H(49), rt_shared, fs_diff_ao12_shiny, vs_object, 0x2000, 0, 0, 0},
    {"", "sh_difftex_ao12_shiny", H(50), rt_shared, fs_difftex_ao12_shiny, vs_textured, 0x0, 0, 0, 0},
    {"", "sh_difftexbump_ao12_shiny", H(51), rt_shared, fs_difftexbump_ao12_shiny, vs_bump, 0x0, 0, 0, 0},
    {"const int ocount = 1;", "sh_raytracespheres", H(52), rt_shared, fs_raytracespheres, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 2;", "sh_raytracespheres", H(53), rt_shared, fs_raytracespheres, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 3;", "sh_raytracespheres", H(54), rt_shared, fs_raytracespheres, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 4;", "sh_raytracespheres", H(55), rt_shared, fs_raytracespheres, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 5;", "sh_raytracespheres", H(56), rt_shared, fs_raytracespheres, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 6;", "sh_raytracespheres", H(57), rt_shared, fs_raytracespheres, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 1;", "sh_raytracecylinders", H(58), rt_shared, fs_raytracecylinders, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 2;", "sh_raytracecylinders", H(59), rt_shared, fs_raytracecylinders, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 3;", "sh_raytracecylinders", H(60), rt_shared, fs_raytracecylinders, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 4;", "sh_raytracecylinders", H(61), rt_shared, fs_raytracecylinders, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 1;", "sh_raytraceboxes", H(62), rt_shared, fs_raytraceboxes, vs_object, 0x2000, 0, 0, 0},
    {"const int ocount = 2;", "sh_raytraceboxes", H(63), rt_shared, fs_raytraceboxes, vs_object, 0x2000, 0, 0, 0},
    {"", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
};
// clang-format on
