#version 440

layout(location = 0) in vec2 vertex;
layout(location = 1) in vec2 tcoord;

layout(location = 0) out vec2 ftcoord;
layout(location = 1) out vec2 fpos;

layout(std140, binding = 0) uniform vertUBuf {
    vec4 viewRect;
    int ndcIsYDown;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    ftcoord = tcoord;
    fpos = vertex;
    float x = 2.0 * (vertex.x + viewRect.x) / viewRect.z - 1.0;
    float y = 2.0 * (vertex.y + viewRect.y) / viewRect.w;
    y = ndcIsYDown != 0 ? y - 1.0 : 1.0 - y;
    gl_Position = vec4(x, y, 0.0, 1.0);
}
