// Drawing all six faces of a cube at once. Directions are in the camera's axes: x right, y down,
// z forward.

const int kRight = 0;
const int kLeft = 1;
const int kDown = 2;
const int kUp = 3;
const int kFront = 4;
const int kBack = 5;

layout(location = 0) out vec4 faces[6];

// Sets every face to `colorOf(face, p)`.
#define FILL_FACES(colorOf, p)                      \
    faces[kRight] = vec4(colorOf(kRight, p), 1.0);  \
    faces[kLeft] = vec4(colorOf(kLeft, p), 1.0);    \
    faces[kDown] = vec4(colorOf(kDown, p), 1.0);    \
    faces[kUp] = vec4(colorOf(kUp, p), 1.0);        \
    faces[kFront] = vec4(colorOf(kFront, p), 1.0);  \
    faces[kBack] = vec4(colorOf(kBack, p), 1.0)

// A point of a face runs from (-1, -1) at the start of its first row to (1, 1).
vec2 PointFromTopLeft(vec2 uv) {
    return 2.0 * uv - 1.0;
}

vec2 PointFromBottomLeft(vec2 uv) {
    return PointFromTopLeft(vec2(uv.x, 1.0 - uv.y));
}

// The direction in which a cube sampler finds point `p` of a face.
vec3 Direction(int face, vec2 p) {
    if (face == kRight) return vec3(1.0, -p.y, -p.x);
    if (face == kLeft) return vec3(-1.0, -p.y, p.x);
    if (face == kDown) return vec3(p.x, 1.0, p.y);
    if (face == kUp) return vec3(p.x, -1.0, -p.y);
    if (face == kFront) return vec3(p.x, -p.y, 1.0);
    return vec3(-p.x, -p.y, -1.0);
}
