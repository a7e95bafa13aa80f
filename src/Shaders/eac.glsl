// Equi-angular strips: three faces side by side. docs/layouts.md has the pictures.

const float kHalfFaceAngle = 0.785398163;

// Where a point of a cube face lies when the face is divided evenly by angle.
vec2 ToEquiAngular(vec2 p) {
    return atan(p) / kHalfFaceAngle;
}

bool IsOnFrontStrip(int face) {
    return face == kLeft || face == kFront || face == kRight;
}

// -1 for the first face of a strip, 0 for the second, 1 for the third.
float PlaceInStrip(int face) {
    if (face == kLeft || face == kDown) return -1.0;
    return face == kRight || face == kUp ? 1.0 : 0.0;
}

// Turns an equi-angular point of a cube face the way the face lies in its strip: rightwards and
// downwards, in -1..1.
vec2 AsInStrip(int face, vec2 e) {
    if (IsOnFrontStrip(face)) return vec2(e.x, -e.y);
    return face == kBack ? e.yx : -e.yx;
}

// The texture coordinate in a strip of three square faces.
vec2 StripCoordinate(int face, vec2 e) {
    vec2 st = AsInStrip(face, e);
    return 0.5 + vec2((st.x + 2.0 * PlaceInStrip(face)) / 6.0, st.y / 2.0);
}
