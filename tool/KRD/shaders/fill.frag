#version 440

layout(location = 0) in vec2 ftcoord;
layout(location = 1) in vec2 fpos;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 1) uniform fragUBuf {
    mat3 scissorMat;
    mat3 paintMat;
    vec4 innerCol;
    vec4 outerCol;
    vec2 scissorExt;
    vec2 scissorScale;
    vec2 extent;
    float radius;
    float feather;
    float strokeMult;
    float strokeThr;
    int texType;
    int type;
};

layout(binding = 2) uniform sampler2D tex;

float sdroundrect(vec2 pt, vec2 ext, float rad)
{
    vec2 ext2 = ext - vec2(rad, rad);
    vec2 d = abs(pt) - ext2;
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p)
{
    vec2 sc = abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt;
    sc = vec2(0.5, 0.5) - sc * scissorScale;
    return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

float strokeMask()
{
#ifdef EDGE_AA
    return min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
#else
    return 1.0;
#endif
}

vec4 texel(vec2 uv)
{
    vec4 c = texture(tex, uv);
    if (texType == 1)
        c = vec4(c.rgb * c.a, c.a);
    else if (texType == 2)
        c = vec4(c.r);
    return c;
}

void main()
{
    float coverage = strokeMask();
#ifdef EDGE_AA
    if (coverage < strokeThr)
        discard;
#endif
    float scissor = scissorMask(fpos);
    vec4 result;
    if (type == 0) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float d = clamp((sdroundrect(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * (coverage * scissor);
    } else if (type == 1) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;
        result = texel(pt) * innerCol * (coverage * scissor);
    } else if (type == 2) {
        result = vec4(1.0);
    } else {
        result = texel(ftcoord) * scissor * innerCol;
    }
    fragColor = result;
}
