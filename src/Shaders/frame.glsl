// Source frames. An NV12 frame takes two slots, luma and chroma; a colour frame takes one.

layout(binding = 0) uniform sampler2D slot0;
layout(binding = 1) uniform sampler2D slot1;
layout(binding = 2) uniform sampler2D slot2;
layout(binding = 3) uniform sampler2D slot3;

// `FrameConstants` on the engine's side.
struct Frame {
    mat3x4 toRgb;
    float isPlanar;
    float width;
    float height;
};

// By the slot at which the frame begins.
layout(std140, binding = 1) uniform Frames {
    Frame frames[3];
};

// Left, top, right and bottom.
const vec4 kWholeFrame = vec4(0.0, 0.0, 1.0, 1.0);

// The colour at `uv`, filtered from pixels inside `bounds` only.
vec3 SampleFrame(Frame frame, sampler2D first, sampler2D second, vec2 uv, vec4 bounds) {
    vec2 pixel = 1.0 / vec2(frame.width, frame.height);
    vec3 channels =
        textureLod(first, clamp(uv, bounds.xy + 0.5 * pixel, bounds.zw - 0.5 * pixel), 0.0).rgb;
    // Chroma samples are two pixels wide, and lie on the even columns rather than between two.
    vec2 chromaUv = clamp(uv + vec2(0.5 * pixel.x, 0.0), bounds.xy + pixel, bounds.zw - pixel);
    vec2 chroma = textureLod(second, chromaUv, 0.0).rg;
    if (frame.isPlanar != 0.0) channels.gb = chroma;
    return vec4(channels, 1.0) * frame.toRgb;
}

vec3 SampleFirstFrame(vec2 uv, vec4 bounds) {
    return SampleFrame(frames[0], slot0, slot1, uv, bounds);
}

vec3 SampleSecondFrame(vec2 uv, vec4 bounds) {
    if (frames[0].isPlanar != 0.0) return SampleFrame(frames[2], slot2, slot3, uv, bounds);
    return SampleFrame(frames[1], slot1, slot2, uv, bounds);
}

// Of two strips the back one comes first, since a reader lists a movie's last track first.
vec3 SampleStrip(bool front, vec2 uv, vec4 bounds) {
    return front ? SampleSecondFrame(uv, bounds) : SampleFirstFrame(uv, bounds);
}
