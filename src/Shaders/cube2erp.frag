// A cube, turned by the frame's orientation, to an equirectangular picture.
#version 450
#extension GL_GOOGLE_include_directive : require

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(binding = 0) uniform samplerCube cube;

// The whole sphere is always shown, so the field of view and the view parameters play no part.
layout(std140, binding = 0) uniform Scene {
    mat4 camera;
    mat4 reserved;
    mat4 orientation;
    vec2 viewParams;
    float fieldOfView;
    uint extra;
};

const float kPi = 3.14159265;
// Between the pictures' axes, where y is down, and those of the matrices, where it is up.
const vec3 kFlipY = vec3(1.0, -1.0, 1.0);

void main() {
    float longitude = 2.0 * kPi * (uv.x - 0.5);
    float latitude = kPi * (uv.y - 0.5);
    vec3 view = vec3(cos(latitude) * sin(longitude), sin(latitude), cos(latitude) * cos(longitude));
    vec3 turned = transpose(mat3(orientation)) * (mat3(camera) * (view * kFlipY));
    color = vec4(textureLod(cube, turned * kFlipY, 0.0).rgb, 1.0);
}
