// Limited-range BT.709, as fractions of 255.

vec3 ToYCbCr(vec3 rgb) {
    float y = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
    vec3 unit = vec3(y, (rgb.b - y) / 1.8556, (rgb.r - y) / 1.5748);
    return (vec3(16.0, 128.0, 128.0) + vec3(219.0, 224.0, 224.0) * unit) / 255.0;
}
